/*
 * Tests how SpeechVoice turns a syllable into timed segments and then walks them. expand builds
 * the segments, with durations in samples at 48 kHz, fitted to the step length or to tempo and
 * marks when the length is negative. start applies the first segment's target. advance moves
 * through the segments in 32-sample chunks and then lets the gate release. applySegment sets the
 * target for whatever segmentIndex holds. syllableOf builds a Syllable from phoneme ids and marks,
 * and Voice adds a reset at 48 kHz and a sum of all segment durations.
 */
#include "../support/EngineFixture.h"

#include "engine/SpeechVoice.h"

#include <gtest/gtest.h>

using namespace morvanta;

namespace
{

// Phonemes fill ph in order while count tracks how many there are; marks fill marks from index 0.
Syllable syllableOf (std::initializer_list<int> phonemes, std::initializer_list<int> marks = {}, bool emphasis = false)
{
    Syllable s {};

    for (int p : phonemes)
        s.ph[s.count++] = (std::uint8_t) p;

    int i = 0;

    for (int m : marks)
        s.marks[i++] = (std::uint8_t) m;

    s.emphasis = emphasis;
    return s;
}

struct Voice : SpeechVoice
{
    Voice() { reset (48000.0f); }

    float total() const
    {
        float sum = 0.0f;

        for (int i = 0; i < segmentCount; ++i)
            sum += segments[i].duration;

        return sum;
    }
};

} // namespace

TEST (SpeechVoice, FitsAStopAndVowelIntoItsStep)
{
    Voice v;
    // The arguments are the syllable, the step in seconds, the tempo and the reversed flag. A 0.1
    // s step is 4800 samples.
    v.expand (syllableOf ({ ph::t, ph::a }), 0.1f, { 1.0f }, false);
    ASSERT_EQ (v.segmentCount, 4);

    // The natural lengths are 2016 + 1344 + 1344 for t and 0.35 * 4800 = 1680 for a, which is 6384
    // in all. The step minus 480 samples is 4320, so every segment is scaled by 4320 / 6384.
    const double s = 4320.0 / 6384.0;
    const struct { SegmentPart part; int phoneme; double duration; } expected[] {
        { SegmentPart::Closure, ph::t, 2016 * s }, { SegmentPart::Burst, ph::t, 1344 * s },
        { SegmentPart::AspirationTail, ph::t, 1344 * s }, { SegmentPart::Whole, ph::a, 0.35 * s * 4800 },
    };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (v.segments[i].part, expected[i].part) << i;
        EXPECT_EQ (v.segments[i].phoneme, expected[i].phoneme) << i;
        EXPECT_NEAR (v.segments[i].duration, expected[i].duration, 0.01) << i;
        // The three parts of t carry the following vowel a as their context; the vowel itself
        // carries 0.
        EXPECT_EQ (v.segments[i].contextVowel, i < 3 ? ph::a : 0) << i;
    }

    EXPECT_NEAR (v.total(), 4320.0f, 0.05f);

    // A long step stretches only the vowel.
    v.expand (syllableOf ({ ph::t, ph::a }), 1.0f, { 1.0f }, false);
    EXPECT_NEAR (v.segments[0].duration, 2016.0f, 0.01f);
    // A one-second step keeps t at its natural 4704 samples, and the vowel takes the rest: 48000 -
    // 480 - 4704.
    EXPECT_NEAR (v.segments[3].duration, 48000.0f - 480.0f - 4704.0f, 0.1f);
}

TEST (SpeechVoice, ConsonantsOnlyBorrowTheNeutralVowel)
{
    Voice v;
    v.expand (syllableOf ({ ph::p, ph::s, ph::t }), 0.05f, { 1.0f }, false);

    float natural = 0.0f;
    const float d_p = 75 * 48.0f, d_s = 100 * 48.0f, d_t = 70 * 48.0f;
    natural = 0.6f * d_p + 0.4f * d_p + d_s + 0.6f * d_t + 0.4f * d_t;   // no tails: no vowel follows

    ASSERT_EQ (v.segmentCount, 5);

    for (int i = 0; i < v.segmentCount; ++i)
        EXPECT_EQ (v.segments[i].contextVowel, ph::schwa);

    // With no vowel, every segment borrows schwa. The 2400-sample step minus 480 leaves 1920
    // samples, which are shared in proportion to each segment's natural length.
    EXPECT_NEAR (v.total(), 2400.0f - 480.0f, 0.05f);
    EXPECT_NEAR (v.segments[2].duration, d_s * 1920.0f / natural, 0.05f);
}

TEST (SpeechVoice, TempoAndMarks)
{
    const auto vowelLength = [] (float tempo, int mark, bool emphasis)
    {
        Voice v;
        // A negative step lets tempo and marks set the length. At tempo 1 a plain a lasts 4800
        // samples, divided by the tempo, and the tempo is clamped to the range 0.4 to 2.5.
        v.expand (syllableOf ({ ph::a }, { mark }, emphasis), -1.0f, { tempo }, false);
        return v.segments[0].duration;
    };

    EXPECT_FLOAT_EQ (vowelLength (0.3f, 0, false), vowelLength (0.4f, 0, false));
    EXPECT_FLOAT_EQ (vowelLength (3.0f, 0, false), vowelLength (2.5f, 0, false));
    EXPECT_FLOAT_EQ (vowelLength (0.4f, 0, false), 4800.0f * 2.5f);
    EXPECT_FLOAT_EQ (vowelLength (1.0f, markLong, false), 4800.0f * 1.35f);
    EXPECT_FLOAT_EQ (vowelLength (1.0f, markShort, true), 4800.0f * 0.75f * 1.15f);
}

TEST (SpeechVoice, HeldKeyChoosesWhereToSustain)
{
    const struct { std::initializer_list<int> phonemes; int sustainAt; } cases[] {
        { { ph::m, ph::a, ph::n }, 1 },     // the vowel
        { { ph::m, ph::m }, 1 },            // no vowel: the final nasal
        { { ph::s, ph::t }, 2 },            // nothing sonorant: the last segment (t's burst)
    };

    for (const auto& c : cases)
    {
        Voice v;
        // A step of 0 turns on hold, and exactly one segment is marked to sustain.
        v.expand (syllableOf (c.phonemes), 0.0f, { 1.0f }, false);
        EXPECT_TRUE (v.hold);

        for (int i = 0; i < v.segmentCount; ++i)
            EXPECT_EQ (v.segments[i].sustain != 0, i == c.sustainAt) << i;
    }
}

TEST (SpeechVoice, ReversedSyllableMovesTheAspiration)
{
    Voice v;
    // In reverse, k comes first. Because k now precedes the vowel, its aspiration tail follows it
    // at index 2. t, now last, ends on its burst with no tail.
    v.expand (syllableOf ({ ph::t, ph::a, ph::k }), 0.5f, { 1.0f }, true);
    ASSERT_EQ (v.segmentCount, 6);
    EXPECT_EQ (v.segments[0].phoneme, ph::k);
    EXPECT_EQ (v.segments[2].part, SegmentPart::AspirationTail);
    EXPECT_EQ (v.segments[3].phoneme, ph::a);
    EXPECT_EQ (v.segments[5].phoneme, ph::t);
    EXPECT_EQ (v.segments[5].part, SegmentPart::Burst);
}

TEST (SpeechVoice, WalksGlidesAndFades)
{
    Voice v;
    v.expand (syllableOf ({ ph::m, ph::a }), 0.2f, { 1.0f }, false);
    // start loads the first segment, m, as the target: its f2, no noise, and flagged sonorant.
    v.start();
    EXPECT_TRUE (v.active);
    EXPECT_TRUE (v.sonorant);
    EXPECT_EQ (v.target.f2, phDef (ph::m).f2);
    EXPECT_EQ (v.target.noise, 0.0f);

    int chunks = 0;

    while (v.active && chunks < 2000)
    {
        v.advance (32, false);
        ++chunks;
    }

    // 0.2 s of segments, then the gate's release below 0.0003.
    EXPECT_FALSE (v.active);
    // 0.2 s is 9600 samples, or 300 chunks, and the gate's release has to finish within 200 more
    // chunks.
    EXPECT_GT (chunks, 9600 / 32);
    EXPECT_LT (chunks, 9600 / 32 + 200);
    EXPECT_EQ (v.gate, 0.0f);
}

TEST (SpeechVoice, NasalKeepsTheLastNoiseBand)
{
    Voice v;
    v.expand (syllableOf ({ ph::s, ph::a, ph::n }), 0.5f, { 1.0f }, false);
    v.start();
    EXPECT_EQ (v.target.noiseHz, phDef (ph::s).noiseHz);

    // Steps ahead until the nasal n, which is segment 2, becomes current.
    while (v.segmentIndex < 2)
        v.advance (32, false);

    EXPECT_EQ (v.target.noise, 0.0f);
    // The nasal brings the noise level to 0 but keeps the noise band from s.
    EXPECT_EQ (v.target.noiseHz, phDef (ph::s).noiseHz);
    EXPECT_EQ (v.target.f1, phDef (ph::n).f1);
}

TEST (SpeechVoice, FreezeAndHoldStopTheWalk)
{
    Voice v;
    v.expand (syllableOf ({ ph::a }), 0.1f, { 1.0f }, false);
    v.start();

    // With the freeze flag set the walk never leaves segment 0, even after 32000 samples where a
    // 0.1 s step would have ended by 4800. Meanwhile the current formants still move toward a.
    for (int i = 0; i < 1000; ++i)
        v.advance (32, true);

    EXPECT_EQ (v.segmentIndex, 0);
    EXPECT_TRUE (v.active);
    EXPECT_NEAR (v.current.f1, phDef (ph::a).f1, 1.0f);

    // A held vowel waits for the release.
    Voice held;
    // A step of -1 holds the vowel, so only release lets the gate fall and the voice go inactive.
    held.expand (syllableOf ({ ph::a }), -1.0f, { 1.0f }, false);
    held.start();

    for (int i = 0; i < 1000; ++i)
        held.advance (32, false);

    EXPECT_EQ (held.segmentIndex, 0);
    held.release();

    for (int i = 0; i < 1000 && held.active; ++i)
        held.advance (32, false);

    EXPECT_FALSE (held.active);
}

TEST (SpeechVoice, StopsAndAspirationBorrowTheirVowel)
{
    Voice v;
    // The segments are d closure, d burst, o, h, i. The closure has a voice bar of 0.22 and an f1
    // of 220.
    v.expand (syllableOf ({ ph::d, ph::o, ph::h, ph::i }), 1.0f, { 1.0f }, false);
    v.start();
    EXPECT_EQ (v.segments[0].part, SegmentPart::Closure);
    EXPECT_EQ (v.target.voice, 0.22f);   // the voice bar of a voiced closure
    EXPECT_EQ (v.target.f1, 220.0f);

    // Setting segmentIndex directly and calling applySegment loads that segment's target without
    // walking through the ones before it.
    v.segmentIndex = 1;   // the burst
    v.applySegment();
    EXPECT_EQ (v.target.f2, phDef (ph::o).f2);
    EXPECT_EQ (v.target.voice, 0.45f);
    EXPECT_EQ (v.target.noise, phDef (ph::d).noise);

    v.segmentIndex = 3;   // h before i
    v.applySegment();
    // h takes the formants of the following i and uses its own noise as aspiration, with no voice,
    // so it is not sonorant.
    EXPECT_EQ (v.target.f2, phDef (ph::i).f2);
    EXPECT_EQ (v.target.aspiration, phDef (ph::h).noise);
    EXPECT_EQ (v.target.voice, 0.0f);
    EXPECT_FALSE (v.sonorant);
}
