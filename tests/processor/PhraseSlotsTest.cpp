// Eight phrases per instance: `fras` and the keyswitches choose which one the voice speaks, on the
// step grid, without waiting or allocating on the audio thread.

#include "../support/AllocationCounter.h"
#include "../support/ProcessorHarness.h"
#include "../support/Utf8.h"

#include "params/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <thread>
#include <vector>

using namespace morvanta;

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// Bar 3 at 120 BPM in 4/4: beat 8, four seconds in; a multiple of the block.
constexpr int kBar3 = 4 * 48000;

void setParam (MorvantaProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The host plays from beat 0 at 120 BPM; "Takt", and the effects that ring on are off, so what
// follows a switch depends only on the steps.
struct Song
{
    MorvantaProcessor p;
    ScriptedPlayHead head;
    std::unique_ptr<BlockRunner> runner;
    std::vector<float> left, right;
    std::vector<int> syllables;   // the syllable spoken last, after each block
    int done = 0;

    explicit Song (const char* play = "0")
    {
        setParam (p, "play", (float) std::atoi (play));

        for (const char* id : { "ekomix", "rummix", "shimmer", "plat", "korn" })
            setParam (p, id, 0.0f);

        p.setPhraseText (0, "hej hopp i skogen", false);
        p.setPhraseText (1, "vi ses snart igen ute", false);
        p.setPlayHead (&head);
        runner = std::make_unique<BlockRunner> (p, kRate, kBlock);
    }

    // Renders up to `until` in whole blocks with the host rolling; `midiAt` runs before each block.
    template <typename Before>
    void play (int until, Before&& before)
    {
        while (done < until)
        {
            const int n = std::min (kBlock, until - done);
            before (done, runner->midi);
            head.reportOnce (120.0, done * 2.0 / kRate, true);
            runner->run (n);
            left.insert (left.end(), runner->buffer.getReadPointer (0), runner->buffer.getReadPointer (0) + n);
            right.insert (right.end(), runner->buffer.getReadPointer (1), runner->buffer.getReadPointer (1) + n);
            syllables.push_back (p.engine.currentSyllable.load());
            done += n;
        }
    }

    void play (int until) { play (until, [] (int, juce::MidiBuffer&) {}); }
};

// First sample from `from` on where the two renders differ, or -1.
int firstDifference (const Song& a, const Song& b, int from)
{
    const size_t n = std::min (a.left.size(), b.left.size());

    for (size_t i = (size_t) from; i < n; ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return (int) i;

    return -1;
}

float peak (const Song& s, int from, int to)
{
    float top = 0.0f;

    for (int i = from; i < to; ++i)
        top = std::max ({ top, std::abs (s.left[(size_t) i]), std::abs (s.right[(size_t) i]) });

    return top;
}

} // namespace

TEST (PhraseSlots, SwitchAtBarThreeSoundsLikeThatPhraseFromTheStart)
{
    constexpr int length = kBar3 + 4 * 48000;

    // Each voice's noise runs on from sample to sample, so two phrases leave it in the same place
    // only when they sound for equally long: words that differ in a vowel only ("vi sus", "vi ses")
    // must then match sample for sample. Any other words must match step for step: the same
    // syllables on the same blocks.
    const struct { const char* one; const char* two; bool sameSamples; } pairs[] {
        { "vi sus", "vi ses", true },
        { "hej hopp i skogen", "vi ses snart igen ute", false },
    };

    for (const auto& words : pairs)
    {
        SCOPED_TRACE (words.two);
        const auto song = [&] (int fras, std::function<void (Song&, int, juce::MidiBuffer&)> atBlock)
        {
            auto s = std::make_unique<Song>();
            s->p.setPhraseText (0, words.one, false);
            s->p.setPhraseText (1, words.two, false);
            setParam (s->p, "fras", (float) fras);
            s->play (length, [&] (int at, juce::MidiBuffer& midi) { if (atBlock) atBlock (*s, at, midi); });
            return s;
        };

        const auto reference = song (2, {});
        ASSERT_GT (peak (*reference, kBar3, length), 0.01f);
        const auto first = song (1, {});   // phrase 1 throughout: what the switch must differ from

        const struct { const char* how; bool byKey; } ways[] { { "automation", false }, { "keyswitch", true } };

        for (const auto& way : ways)
        {
            SCOPED_TRACE (way.how);
            const auto switched = song (1, [&] (Song& s, int at, juce::MidiBuffer& midi)
            {
                if (at != kBar3)
                    return;

                if (way.byKey)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 100), 0);
                    midi.addEvent (juce::MidiMessage::noteOff (1, 1), 300);
                }
                else
                {
                    setParam (s.p, "fras", 2);
                }
            });

            EXPECT_EQ (switched->p.playingPhrase.load(), 1);
            EXPECT_EQ (switched->p.selectedPhrase(), way.byKey ? 0 : 1) << "a keyswitch leaves the parameter alone";

            // The limiter's look-ahead delays everything by the latency: bar 3 leaves the plugin then.
            const int bar3Out = kBar3 + switched->p.getLatencySamples();
            const int change = firstDifference (*switched, *first, 0);
            EXPECT_GE (change, bar3Out) << "phrase 1 plays up to bar 3, not a sample less";
            EXPECT_LT (change, bar3Out + 2 * 6000) << "phrase 2 within the first steps of bar 3";
            std::printf ("[ measure  ] %s, %s: the sound changes %d samples after bar 3\n", words.two, way.how,
                         change - bar3Out);

            const auto bar3Block = (size_t) (kBar3 / kBlock);
            EXPECT_TRUE (std::equal (switched->syllables.begin() + (long) bar3Block, switched->syllables.end(),
                                     reference->syllables.begin() + (long) bar3Block))
                << "from bar 3 on, phrase 2's syllables on the steps where a render of it alone has them";

            if (words.sameSamples)
                EXPECT_EQ (firstDifference (*switched, *reference, bar3Out), -1) << "from bar 3 on, phrase 2 as if from the start";
        }
    }
}

TEST (PhraseSlots, SwitchInsideAGroupTakesEffectAtTheNextStep)
{
    // "1/16" steps at 120 BPM fall every 6000 samples; the two-bar group holds steps 0 to 31.
    // The keyswitch lands between step 4 (sample 24000) and step 5.
    constexpr int switchAt = 24000 + 2048;
    constexpr int nextStep = 30000;
    constexpr int length = nextStep + 3000;

    const auto render = [&] (int fras, int switchTo)
    {
        auto s = std::make_unique<Song>();
        // Phrase 1 says one syllable on every step; phrase 2 walks through ten.
        s->p.setPhraseText (0, "ja", false);
        s->p.setPhraseText (1, utf8 ("ett tv\xc3\xa5 tre fyra fem sex sju \xc3\xa5tta nio tio"), false);
        setParam (s->p, "fras", (float) fras);
        s->play (length, [&] (int at, juce::MidiBuffer& midi)
        {
            if (switchTo > 0 && at <= switchAt && switchAt < at + kBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, switchTo - 1, (juce::uint8) 1), switchAt - at);
        });
        return s;
    };

    const auto first = render (1, 0);
    const auto second = render (2, 0);
    const auto switched = render (1, 2);
    const int latency = switched->p.getLatencySamples();

    EXPECT_EQ (firstDifference (*switched, *first, 0), nextStep + latency)
        << "the words change at the next step, not at the keyswitch";
    EXPECT_EQ (switched->p.engine.currentSyllable.load(), second->p.engine.currentSyllable.load())
        << "the step after the switch says phrase 2's syllable of that step";
    EXPECT_NE (switched->p.engine.currentSyllable.load(), 0);
}

TEST (PhraseSlots, KeyswitchesAreSilentAndLeaveKeysAndClockAlone)
{
    // Phrase 2 holds the same words as phrase 1, so switching to it must change nothing audible:
    // any note the keyswitch played, any key it held or any restart of the clock would show.
    const auto render = [] (bool keyswitches)
    {
        auto s = std::make_unique<Song> ("1");   // "Fras": the held key runs the clock
        s->p.setPhraseText (1, s->p.getPhraseText (0), false);
        s->play (48000 * 3, [&] (int at, juce::MidiBuffer& midi)
        {
            if (at == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 10);

            if (keyswitches && at == 30 * kBlock)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 100), 7);
                midi.addEvent (juce::MidiMessage::noteOn (1, 0, (juce::uint8) 100), 99);
                midi.addEvent (juce::MidiMessage::noteOff (1, 0), 200);
                midi.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 100), 300);
                midi.addEvent (juce::MidiMessage::noteOff (1, 1), 301);
            }
        });
        return s;
    };

    const auto plain = render (false);
    const auto keyed = render (true);
    const auto& e = keyed->p.engine;
    const auto& clock = keyed->p.instrument.stepClock();

    EXPECT_EQ (keyed->p.playingPhrase.load(), 1);
    EXPECT_EQ (firstDifference (*keyed, *plain, 0), -1);
    ASSERT_EQ (e.getHeldCount(), 1);
    EXPECT_EQ (e.getHeldKey (0), 57);
    EXPECT_TRUE (clock.isRunning());
    EXPECT_EQ (clock.getStepIndex(), plain->p.instrument.stepClock().getStepIndex());

    // Alone, with the host stopped and no key held, they start nothing and sound nothing.
    const auto idle = [] (bool keyswitches)
    {
        auto p = std::make_unique<MorvantaProcessor>();
        p->setPhraseText (3, utf8 ("hall\xc3\xa5"), false);
        BlockRunner run (*p, kRate, kBlock);
        std::vector<float> out;

        for (int b = 0; b < 40; ++b)
        {
            if (keyswitches && b == 3)
                for (int k = 0; k < 8; ++k)
                    run.midi.addEvent (juce::MidiMessage::noteOn (1, (7 - k + 3) % 8, (juce::uint8) 127), k * 10);

            run.run (kBlock);
            out.insert (out.end(), run.buffer.getReadPointer (0), run.buffer.getReadPointer (0) + kBlock);
        }

        EXPECT_FALSE (p->instrument.stepClock().isRunning());
        EXPECT_EQ (p->engine.getHeldCount(), 0);
        EXPECT_EQ (p->playingPhrase.load(), keyswitches ? 3 : 0) << "the last keyswitch wins";
        return out;
    };

    EXPECT_EQ (idle (true), idle (false));
}

TEST (PhraseSlots, KeyswitchWithAPitchKeyInTangentSpeaksTheNewPhraseAtThatKey)
{
    // Both orders in the buffer: the keyswitch acts first whenever they share a sample.
    for (const bool keyswitchFirst : { true, false })
    {
        SCOPED_TRACE (keyswitchFirst ? "keyswitch first" : "pitch key first");
        MorvantaProcessor p;
        setParam (p, "play", 2);
        p.setPhraseText (0, "ja", false);
        p.setPhraseText (2, utf8 ("ett tv\xc3\xa5 tre"), false);
        BlockRunner run (p, kRate, kBlock);
        run.run (kBlock);

        const auto pitchKey = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100);
        const auto keyswitch = juce::MidiMessage::noteOn (1, 2, (juce::uint8) 100);
        run.midi.addEvent (keyswitchFirst ? keyswitch : pitchKey, 100);
        run.midi.addEvent (keyswitchFirst ? pitchKey : keyswitch, 100);
        const int triggersBefore = p.engine.getTriggerCount();
        run.run (kBlock);

        EXPECT_EQ (p.playingPhrase.load(), 2);
        EXPECT_EQ (p.engine.getTriggerCount(), triggersBefore + 1) << "one syllable, from the pitch key only";
        EXPECT_EQ (p.engine.getPhrase(), &p.getAudioPhrase (2));
        EXPECT_EQ (p.engine.getHeldCount(), 1);
        EXPECT_EQ (p.engine.getHeldKey (0), 64);
        EXPECT_EQ (p.engine.currentSyllable.load(), 0);

        // The next press says phrase 3's second syllable: phrase 1 has only one.
        run.midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
        run.midi.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 100), 10);
        run.run (kBlock);
        EXPECT_EQ (p.engine.currentSyllable.load(), 1);
    }
}

TEST (PhraseSlots, SwitchingUnderAutomationEvery32SamplesNeitherWaitsNorAllocates)
{
    MorvantaProcessor p;

    for (int i = 0; i < MorvantaProcessor::kNumPhrases; ++i)
        p.setPhraseText (i, juce::String ("fras ") + juce::String (i + 1) + " hej hopp", false);

    ScriptedPlayHead head;
    p.setPlayHead (&head);
    BlockRunner run (p, kRate, 32);
    auto* fras = p.apvts.getParameter ("fras");
    run.run (32);

    // New words waiting in every slot while the message thread holds every lock: the audio
    // thread must neither wait for them nor need them to switch.
    for (int i = 0; i < MorvantaProcessor::kNumPhrases; ++i)
        p.setPhraseText (i, juce::String ("nya ord ") + juce::String (i + 1), false);

    std::vector<std::unique_ptr<juce::SpinLock::ScopedLockType>> held;

    for (int i = 0; i < MorvantaProcessor::kNumPhrases; ++i)
        held.push_back (std::make_unique<juce::SpinLock::ScopedLockType> (p.getPhraseLock (i)));

    alloccount::Counts counts;
    int switches = 0, lastPlaying = p.playingPhrase.load();
    double seconds = 0.0;

    std::thread audio ([&]
    {
        alloccount::ScopedAllocationCount scope;
        const auto start = std::chrono::steady_clock::now();

        for (int b = 0; b < 3000; ++b)
        {
            // Every 32 samples a new phrase: by the host's automation, or by a keyswitch.
            if (b % 3 == 2)
                run.midi.addEvent (juce::MidiMessage::noteOn (1, b % 8, (juce::uint8) 90), b % 32);
            else
                fras->setValueNotifyingHost (fras->convertTo0to1 ((float) (1 + (b * 5) % 8)));

            if (b % 200 == 0)
                run.midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 12, (juce::uint8) 90), 3);

            head.reportOnce (120.0, b * 32 * 2.0 / kRate, true);
            run.run (32);
            switches += p.playingPhrase.load() != lastPlaying ? 1 : 0;
            lastPlaying = p.playingPhrase.load();
        }

        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        counts = scope.counts();
    });
    audio.join();

    EXPECT_EQ (counts.allocations + counts.frees, 0);
    EXPECT_GT (switches, 2000);
    EXPECT_TRUE (p.isPhrasePending()) << "nothing could be taken over while the locks were held";
    held.clear();
    run.run (32);
    EXPECT_FALSE (p.isPhrasePending());

    std::printf ("[ measure  ] 3000 blocks of 32 samples, %d phrase switches: %.1f us per block\n", switches,
                 seconds * 1.0e6 / 3000.0);
}

TEST (PhraseSlots, StateKeepsEightTextsAndTheSelection)
{
    MorvantaProcessor a;
    const char* texts[] {
        "vers <ett> & \"tv\xc3\xa5\"", "refr\xc3\xa4ng 'hej' </MORVANTA>", "", "\xc3\xa5\xc3\xa4\xc3\xb6 \xe2\x82\xac \xf0\x9f\x8e\xa4",
        "hook ]]> <!-- -->", "&amp; &lt;", "sista\tord\nrad", "\xc3\x85TTA",
    };

    for (int i = 0; i < 8; ++i)
        a.setPhraseText (i, utf8 (texts[i]), false);

    setParam (a, "fras", 4);
    juce::MemoryBlock block;
    a.getStateInformation (block);

    MorvantaProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (b.getPhraseText (i), utf8 (texts[i])) << i;

    EXPECT_EQ (b.selectedPhrase(), 3);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (std::memcmp (&b.getScratchPhrase (i), &a.getScratchPhrase (i), sizeof (Phrase)), 0) << i;

    // A state block of the build before phrases: its text is phrase 1, and 2 to 8 are empty.
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<MORVANTA preset=\"-1\" text=\"gammal text\">"
                                                            "<PARAM id=\"root\" value=\"50\"/></MORVANTA>"),
                                           old);
    b.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (b.getPhraseText (0), "gammal text");

    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE (b.getPhraseText (i).isEmpty()) << i;

    EXPECT_EQ (b.selectedPhrase(), 0);
    EXPECT_EQ (b.getScratchPhrase (3).numEvents, 0);
}

TEST (PhraseSlots, PresetsKeepTheSongAndUndoCoversEveryPhrase)
{
    MorvantaProcessor p;
    p.setPhraseText (1, utf8 ("refr\xc3\xa4ngen"), false);
    p.setPhraseText (7, "slutet", false);
    setParam (p, "fras", 2);
    p.loadPreset (5);

    EXPECT_EQ (p.getPhraseText (0), morvanta::factoryPresets()[5].text);
    EXPECT_EQ (p.getPhraseText (1), utf8 ("refr\xc3\xa4ngen"));
    EXPECT_EQ (p.getPhraseText (7), "slutet");
    EXPECT_EQ (p.selectedPhrase(), 1) << "a sound does not choose the words";

    // Text changes in any phrase step back one by one.
    p.setPhraseText (7, "nytt slut", true);
    p.setPhraseText (3, "mellanspel", true);
    p.wordDice (5);
    EXPECT_FALSE (p.getPhraseText (5).isEmpty());

    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (p.getPhraseText (5).isEmpty());
    EXPECT_EQ (p.getPhraseText (3), "mellanspel");
    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (p.getPhraseText (3).isEmpty());
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getPhraseText (7), "slutet");
    ASSERT_TRUE (p.undo());   // the preset load
    EXPECT_EQ (p.getPhraseText (7), "slutet");
    EXPECT_EQ (p.getPhraseText (1), utf8 ("refr\xc3\xa4ngen"));
}

TEST (PhraseSlots, EightPhrasesMemory)
{
    // Reported, and bounded: each slot holds the phrase being parsed, the one handed over and the
    // one playing, all fixed-size.
    const auto perSlot = sizeof (PhraseSession);
    std::printf ("[ measure  ] Phrase %zu bytes, one slot %zu bytes, eight slots %zu bytes\n", sizeof (Phrase), perSlot,
                 sizeof (PhraseBank));
    EXPECT_LT (sizeof (PhraseBank), 8u * 4u * sizeof (Phrase));
}

