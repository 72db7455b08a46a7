/*
 * Tests how Engine lays a phrase out as a group of steps and how triggerSyllable picks a target
 * note. GroupEngine pairs a PhraseBuilder with an Engine that is prepared at 48 kHz and given the
 * builder's phrase by pointer. Each test then adds syllables to the builder, so buildGroup and
 * triggerSyllable read whatever the phrase holds at the time they are called. layout rebuilds a
 * group and reads each step's syllable index back, where -1 marks a step that starts no syllable.
 */
#include "../support/EngineFixture.h"

#include "effects/Hash.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvanta;

namespace
{

struct GroupEngine
{
    PhraseBuilder words;
    // Declared after words, so e is destroyed first; the engine holds only a raw pointer into the
    // phrase that words owns.
    Engine e;

    GroupEngine() { e.prepare (48000.0); e.setPhrase (words.phrase.get()); }

    std::vector<int> layout (int group, const Params& p)
    {
        e.buildGroup (group, p);
        std::vector<int> out;

        // std::min stops the read at kMaxSteps, so a group longer than the step array, like the
        // 512-step one below, is read only that far.
        for (int j = 0; j < std::min (e.getGroupLength(), Engine::kMaxSteps); ++j)
            out.push_back (e.getStep (j).syllable);

        return out;
    }
};

} // namespace

TEST (Groups, NoEventsNoGroup)
{
    GroupEngine g;
    g.e.buildGroup (0, paramsWith ({}));
    EXPECT_EQ (g.e.getGroupLength(), 0);
}

TEST (Groups, StraightStretchAndStutter)
{
    GroupEngine g;
    g.words.syllable ({ ph::a });
    g.words.syllable ({ ph::o }, true, 2);           // two tildes: three steps
    g.words.gap();
    g.words.syllable ({ ph::i }, true, 0, true);     // stutter: three copies

    // With bars at 0 the group follows the phrase: a at step 0, o at step 1 holding three steps so
    // steps 2 and 3 read -1, the gap at step 4, and the stuttered i at steps 5 to 7, each one step
    // long.
    EXPECT_EQ (g.layout (0, paramsWith ({ { P::bars, 0 } })), (std::vector<int> { 0, 1, -1, -1, -1, 2, 2, 2 }));
    EXPECT_EQ (g.e.getStep (1).length, 3);
    EXPECT_EQ (g.e.getStep (7).length, 1);

    // A fixed bar length cuts or pads: 2 bars of 1/16 T are 48 steps whatever the phrase.
    g.e.buildGroup (0, paramsWith ({ { P::bars, 2 }, { P::div, 3 } }));
    EXPECT_EQ (g.e.getGroupLength(), 48);
    g.e.buildGroup (0, paramsWith ({ { P::bars, 1 }, { P::div, 0 } }));
    // One bar at div 0 gives 8 steps here, which is the same length the phrase takes with bars at
    // 0.
    EXPECT_EQ (g.e.getGroupLength(), 8);
}

TEST (Groups, EuclideanHitsAndLengths)
{
    GroupEngine g;

    for (int i = 0; i < 10; ++i)
        g.words.syllable ({ ph::a });

    // Ten syllables fall on the hits of a 5-in-8 Euclidean pattern, and the pattern repeats for as
    // long as syllables remain.
    const auto steps = g.layout (0, paramsWith ({ { P::rytm, 1 }, { P::hits, 5 }, { P::steps, 8 }, { P::bars, 0 } }));
    // The hits in one bar of 8 are 0, 2, 4, 5, 7; the same hits shifted by 8 are 8, 10, 12, 13,
    // 15, so the tenth syllable lands on step 15.
    const int hits[] { 0, 2, 4, 5, 7, 8, 10, 12, 13, 15 };

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (steps[(size_t) hits[i]], i) << i;

        // Each syllable lasts until the next hit: syllable 3 starts at step 5 and syllable 4 at
        // step 7, so syllable 3 is 2 steps long. The last syllable has no next hit, so its length
        // is not checked.
        if (i < 9)
            EXPECT_EQ (g.e.getStep (hits[i]).length, hits[i + 1] - hits[i]) << i;
    }

    EXPECT_EQ (steps[1], -1);
    EXPECT_EQ (steps[3], -1);

    // No hits at all: a group of rests.
    g.e.buildGroup (0, paramsWith ({ { P::rytm, 1 }, { P::hits, 0 }, { P::steps, 8 }, { P::bars, 0 } }));
    // With no hits no syllable ever lands, yet the group still fills 512 steps, all rests.
    EXPECT_EQ (g.e.getGroupLength(), 512);
}

TEST (Groups, StammeringAlwaysRepeatsSomething)
{
    GroupEngine g;

    for (int i = 0; i < 12; ++i)
        g.words.syllable ({ ph::a });

    const auto steps = g.layout (3, paramsWith ({ { P::rytm, 2 }, { P::stammer, 0.0f }, { P::bars, 0 } }));
    // Twelve syllables give more than 12 steps, so at least one syllable was repeated even with
    // stammer at 0.
    EXPECT_GT ((int) steps.size(), 12);

    // Deterministic per group: the same group lays out the same way.
    EXPECT_EQ (g.layout (3, paramsWith ({ { P::rytm, 2 }, { P::bars, 0 } })), steps);

    // Straight rhythm without STAMNING never repeats.
    EXPECT_EQ ((int) g.layout (3, paramsWith ({ { P::bars, 0 } })).size(), 12);
}

TEST (Groups, ReverseAndShuffle)
{
    GroupEngine g;
    g.words.syllable ({ ph::a }, true);
    g.words.syllable ({ ph::o }, false);
    g.words.syllable ({ ph::i }, true);
    g.words.syllable ({ ph::e }, true);
    g.words.syllable ({ ph::aa }, false);

    // Rytm 3 plays the five syllables in reverse order and flags the steps as reversed.
    EXPECT_EQ (g.layout (0, paramsWith ({ { P::rytm, 3 }, { P::bars, 0 } })), (std::vector<int> { 4, 3, 2, 1, 0 }));
    EXPECT_EQ (g.e.getStep (0).reverse, 1);

    // Words move whole: each word's syllables stay together and in order.
    bool differs = false;

    for (int group = 0; group < 8; ++group)
    {
        // Syllables 0-1, 2 and 3-4 form three words, because the second builder argument starts a
        // new word.
        const auto order = g.layout (group, paramsWith ({ { P::rytm, 4 }, { P::bars, 0 } }));
        ASSERT_EQ (order.size(), 5u);

        for (size_t i = 0; i < order.size(); ++i)
        {
            if (order[i] == 0) EXPECT_EQ (order[i + 1], 1);
            if (order[i] == 3) EXPECT_EQ (order[i + 1], 4);
        }

        // At least one of the eight groups must come out in a different order, so the shuffle
        // depends on the group number.
        differs |= order != std::vector<int> { 0, 1, 2, 3, 4 };
    }

    EXPECT_TRUE (differs);
}

TEST (Trigger, MelodiesAndHeldKeys)
{
    GroupEngine g;
    g.words.syllable ({ ph::a });
    const auto arp = paramsWith ({ { P::melody, 2 }, { P::scale, 0 }, { P::root, 48 } });
    // Each trigger moves the arpeggio on by one note and wraps back to the root after four notes.
    const float expected[] { 48, 51, 55, 60, 48 };

    for (float note : expected)
    {
        // Here -1 means no explicit note. The last argument is the group number, and the slump
        // checks below depend on it.
        g.e.triggerSyllable (0, 0.2f, arp, -1.0f, 0.0f, false, 0);
        EXPECT_EQ (g.e.getTargetNote(), note);
    }

    EXPECT_EQ (g.e.currentSyllable.load(), 0);
    EXPECT_TRUE (g.e.getDirectVoice().active);
    EXPECT_TRUE (g.e.getTextVoice().active);

    // A held key wins over the melody; octave and offset apply on top.
    g.e.pressKey (60);
    g.e.triggerSyllable (0, 0.2f, paramsWith ({ { P::melody, 2 }, { P::oct, 1 } }), -1.0f, 5.0f, false, 1);
    // Held key 60, plus 12 for oct 1, plus the offset 5, gives 77.
    EXPECT_EQ (g.e.getTargetNote(), 60.0f + 12.0f + 5.0f);

    // An explicit note wins over both.
    g.e.triggerSyllable (0, -1.0f, arp, 64.0f, 0.0f, false, 0);
    EXPECT_EQ (g.e.getTargetNote(), 64.0f);
    EXPECT_TRUE (g.e.getDirectVoice().hold);
}

TEST (Trigger, SpeechMelodyFollowsWordsAndQuestions)
{
    GroupEngine g;
    g.words.syllable ({ ph::a }, true);
    g.words.syllable ({ ph::o }, false);
    g.words.phrase->syllables[1].question = true;
    const auto prat = paramsWith ({ { P::melody, 1 }, { P::scale, 1 }, { P::root, 48 } });

    g.e.triggerSyllable (0, 0.2f, prat, -1.0f, 0.0f, false, 0);
    EXPECT_EQ (g.e.getTargetNote(), 50.0f);          // degree 1 in Dur
    g.e.triggerSyllable (1, 0.2f, prat, -1.0f, 0.0f, false, 0);
    // Syllable 1 is flagged as a question, so isQuestion reports it right after its trigger.
    EXPECT_EQ (g.e.getTargetNote(), 55.0f);          // 1 - 1 + 3 (question) + 1 (word index 1): degree 4, a fifth
    EXPECT_TRUE (g.e.isQuestion());

    // "Slump" stays within degrees -3..5 and repeats for the same group and syllable.
    const auto slump = paramsWith ({ { P::melody, 5 }, { P::scale, 6 }, { P::root, 60 } });

    for (int group = 0; group < 50; ++group)
    {
        g.e.triggerSyllable (0, 0.2f, slump, -1.0f, 0.0f, false, group);
        const float first = g.e.getTargetNote();
        EXPECT_GE (first, 57.0f);
        EXPECT_LE (first, 65.0f);
        g.e.triggerSyllable (0, 0.2f, slump, -1.0f, 0.0f, false, group);
        EXPECT_EQ (g.e.getTargetNote(), first);
        // hash32 of 977 * group + 5, taken modulo 9, gives 0 to 8. Subtracting 3 gives degrees -3
        // to 5, which at scale 6 land exactly on notes 57 to 65 above root 60, so each degree
        // there is one semitone.
        EXPECT_EQ (first, 60.0f + (float) ((int) (hash32 (977u * (unsigned) group + 5u) % 9u) - 3));
    }
}
