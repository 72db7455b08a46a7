#include "../support/EngineFixture.h"

#include "processor/StepClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace morvanta;

namespace
{

constexpr double sr = 48000.0;

struct Clocked
{
    PhraseBuilder words;
    Engine e;
    StepClock clock;
    std::vector<float> left = std::vector<float> (4096), right = std::vector<float> (4096);
    juce::MidiBuffer midi;

    Clocked()
    {
        e.prepare (sr);
        e.setPhrase (words.phrase.get());
        midi.ensureSize (1024);
    }

    void block (int n, const Params& p, TransportState t = {})
    {
        std::fill (left.begin(), left.begin() + n, 0.0f);
        std::fill (right.begin(), right.begin() + n, 0.0f);
        clock.run (e, left.data(), right.data(), nullptr, n, midi, p, t);
        midi.clear();
    }

    // Samples at which steps triggered, running one-sample blocks with the host's position.
    std::vector<int> triggersWhilePlaying (const Params& p, int samples, double bpm = 120.0)
    {
        std::vector<int> at;

        for (int i = 0; i < samples; ++i)
        {
            const int before = e.getTriggerCount();
            block (1, p, { bpm, i * bpm / 60.0 / sr, true });

            if (e.getTriggerCount() != before)
                at.push_back (i);
        }

        return at;
    }
};

void fill (PhraseBuilder& words, int syllables)
{
    for (int i = 0; i < syllables; ++i)
        words.syllable ({ ph::m, ph::a });
}

// Step times are computed in beats from the host's position, so a step due exactly on a block
// boundary may land one sample early by rounding.
void expectNear (const std::vector<int>& actual, const std::vector<int>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1) << i;
}

} // namespace

TEST (StepClock, HostGridAndSwing)
{
    {
        Clocked c;
        fill (c.words, 8);
        expectNear (c.triggersWhilePlaying (paramsWith ({ { P::bars, 0 } }), 30000), { 0, 6000, 12000, 18000, 24000 });
    }
    {
        // Odd steps late by half the swing of a step: 0.3 x 0.25 beats = 1800 samples.
        Clocked c;
        fill (c.words, 8);
        expectNear (c.triggersWhilePlaying (paramsWith ({ { P::bars, 0 }, { P::swing, 0.6f } }), 30000),
                    { 0, 7800, 12000, 19800, 24000 });
    }
}

TEST (StepClock, TempoIsClamped)
{
    const struct { double bpm; double clamped; } cases[] { { 20, 30 }, { 400, 300 }, { 90, 90 } };

    for (const auto& c : cases)
    {
        Clocked k;
        k.block (64, paramsWith ({}), { c.bpm, 0.0, false });
        EXPECT_EQ (k.e.getTempo(), c.clamped);
    }

    // The internal clock at 400 BPM runs as at 300: a sixteenth every 2400 samples.
    Clocked fast;
    fill (fast.words, 8);
    const auto p = paramsWith ({ { P::play, 1 }, { P::bars, 0 } });
    fast.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    std::vector<int> at;

    for (int i = 0; i < 5000; ++i)
    {
        const int before = fast.e.getTriggerCount();
        fast.block (1, p, { 400.0, 0.0, false });

        if (fast.e.getTriggerCount() != before)
            at.push_back (i);
    }

    expectNear (at, { 0, 2400, 4800 });
}

TEST (StepClock, HostJumpResynchronises)
{
    Clocked c;
    fill (c.words, 16);
    const auto p = paramsWith ({ { P::bars, 0 } });

    for (int b = 0; b < 4; ++b)
        c.block (512, p, { 120.0, 8.0 + b * 512 * 2.0 / sr, true });

    const int before = c.e.getTriggerCount();
    c.block (512, p, { 120.0, 2.0, true });

    EXPECT_EQ (c.clock.getStepIndex(), 8);   // floor (2 / 0.25)
    EXPECT_EQ (c.e.getTriggerCount(), before + 1);
    EXPECT_EQ (c.e.currentSyllable.load(), 8);
    EXPECT_NE (c.left[0], 0.0f);    // the step fell on the block's first sample
}

// Steps are counted in an int, so a host position too far out to count (or no number at all) is
// not followed: the clock runs on its own instead. One far out but countable is still followed.
TEST (StepClock, UnfollowableHostPositionsLeaveTheClockToItself)
{
    const auto p = paramsWith ({ { P::bars, 0 } });

    for (const double beat : { 1.0e12, -1.0e12, std::numeric_limits<double>::infinity(), std::nan ("") })
    {
        Clocked c;
        fill (c.words, 8);
        c.block (512, p, { 120.0, beat, true });
        EXPECT_FALSE (c.clock.isHostSynced()) << beat;
    }

    Clocked far;
    fill (far.words, 8);
    far.block (512, p, { 120.0, 4.0e7, true });
    EXPECT_TRUE (far.clock.isHostSynced());
    EXPECT_EQ (far.clock.getStepIndex(), 160000000);   // 4e7 / 0.25, due on the first sample
}

TEST (StepClock, TaktStoppedKeyStartsStepZeroOnItsSample)
{
    Clocked c;
    fill (c.words, 4);
    const auto p = paramsWith ({ { P::bars, 0 } });

    c.block (512, p);
    EXPECT_EQ (c.e.getTriggerCount(), 0);   // stopped and no key: no steps

    c.midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 100);
    c.block (512, p);

    EXPECT_EQ (c.clock.getStepIndex(), 0);
    EXPECT_EQ (c.e.getTriggerCount(), 1);
    EXPECT_EQ (c.e.getTargetNote(), 62.0f);
    EXPECT_TRUE (c.clock.isRunning());

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (c.left[(size_t) i], 0.0f) << i;

    float after = 0.0f;

    for (int i = 100; i < 140; ++i)
        after = std::max (after, std::abs (c.left[(size_t) i]));

    EXPECT_GT (after, 0.0f);

    // The internal clock keeps stepping at the tempo while the key is held.
    for (int b = 0; b < 12; ++b)
        c.block (512, p);

    EXPECT_EQ (c.clock.getStepIndex(), 1);   // 6000 samples after the key

    c.midi.addEvent (juce::MidiMessage::noteOff (1, 62), 0);
    c.block (512, p);
    EXPECT_FALSE (c.clock.isRunning());
    EXPECT_TRUE (c.e.getDirectVoice().released);
    EXPECT_EQ (c.clock.getBeatPosition(), 0.0);
}

TEST (StepClock, FrasRestartsAtEveryKey)
{
    Clocked c;
    fill (c.words, 8);
    const auto p = paramsWith ({ { P::play, 1 }, { P::bars, 0 } });

    c.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    for (int b = 0; b < 30; ++b)
        c.block (512, p);

    EXPECT_EQ (c.clock.getStepIndex(), 2);   // 15360 samples: steps 0, 1, 2

    c.midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 300);
    const int before = c.e.getTriggerCount();
    c.block (512, p);
    EXPECT_EQ (c.clock.getStepIndex(), 0);
    EXPECT_EQ (c.e.getTriggerCount(), before + 1);
    EXPECT_EQ (c.e.currentSyllable.load(), 0);
    EXPECT_EQ (c.e.getTargetNote(), 64.0f);
}

TEST (StepClock, TangentSaysTheNextSyllableSkippingGaps)
{
    Clocked c;
    c.words.syllable ({ ph::t, ph::a });
    c.words.syllable ({ ph::m, ph::a });
    c.words.syllable ({ ph::s, ph::a });
    c.words.gap();
    const auto p = paramsWith ({ { P::play, 2 } });
    std::vector<int> said;

    for (int press = 0; press < 5; ++press)
    {
        c.midi.addEvent (juce::MidiMessage::noteOn (1, 60 + press, (juce::uint8) 100), 10);
        c.midi.addEvent (juce::MidiMessage::noteOff (1, 60 + press), 400);
        c.block (512, p);
        said.push_back (c.e.currentSyllable.load());
        EXPECT_TRUE (c.e.getDirectVoice().hold);
        EXPECT_TRUE (c.e.getDirectVoice().released);
        EXPECT_EQ (c.e.getTargetNote(), 60.0f + press);
    }

    EXPECT_EQ (said, (std::vector<int> { 0, 1, 2, 0, 1 }));
}

TEST (StepClock, PanicControllersStopEverything)
{
    for (const int controller : { 123, 120 })
    {
        Clocked c;
        fill (c.words, 2);
        const auto p = paramsWith ({ { P::play, 2 } });
        c.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        c.midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
        c.block (512, p);
        EXPECT_EQ (c.e.getHeldCount(), 2);
        EXPECT_EQ (c.e.getDirectVoice().segmentIndex, 0);   // holding the vowel

        c.midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 5);
        c.block (512, p);
        EXPECT_EQ (c.e.getHeldCount(), 0);
        EXPECT_EQ (c.e.getDirectVoice().segmentCount, 0);
        EXPECT_EQ (c.e.getDirectVoice().gateTarget, 0.0f);
        EXPECT_FALSE (c.clock.isRunning());
    }
}

TEST (StepClock, HeldKeysStackAndOverflow)
{
    Clocked c;
    const auto p = paramsWith ({ { P::play, 2 } });

    for (int k = 0; k < 20; ++k)
        c.midi.addEvent (juce::MidiMessage::noteOn (1, 40 + k, (juce::uint8) 100), k);

    c.midi.addEvent (juce::MidiMessage::noteOn (1, 42, (juce::uint8) 100), 30);   // again: most recent
    c.block (512, p);
    EXPECT_EQ (c.e.getHeldCount(), 16);
    EXPECT_EQ (c.e.getHeldKey (15), 42);
    EXPECT_EQ (c.e.getHeldKey (0), 40);

    // A seventeenth key was never recorded: its release finds nothing. Velocity 0 is a release.
    c.midi.addEvent (juce::MidiMessage::noteOn (1, 59, (juce::uint8) 0), 0);
    c.midi.addEvent (juce::MidiMessage::noteOff (1, 40), 1);
    c.block (512, p);
    EXPECT_EQ (c.e.getHeldCount(), 15);
    EXPECT_EQ (c.e.getHeldKey (0), 41);
}

TEST (StepClock, EventsOutsideTheBlockAndEmptyBlocks)
{
    Clocked c;
    fill (c.words, 2);
    const auto p = paramsWith ({ { P::play, 2 } });

    // A block without samples still handles its events.
    c.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    c.block (0, p);
    EXPECT_EQ (c.e.getHeldCount(), 1);
    EXPECT_EQ (c.e.currentSyllable.load(), 0);

    // An event after the block's end counts too.
    c.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 900);
    c.block (256, p);
    EXPECT_EQ (c.e.getHeldCount(), 0);
}

TEST (StepClock, ChangedPhraseRebuildsItsGroup)
{
    Clocked c;
    fill (c.words, 4);
    const auto p = paramsWith ({ { P::bars, 0 } });
    c.triggersWhilePlaying (p, 100);
    EXPECT_EQ (c.clock.getGroupIndex(), 0);
    EXPECT_EQ (c.e.getGroupLength(), 4);

    c.words.syllable ({ ph::m, ph::a });
    c.block (1, p, { 120.0, 100 * 2.0 / sr, true });
    EXPECT_EQ (c.clock.getGroupIndex(), -1);

    c.triggersWhilePlaying (p, 6100);
    EXPECT_EQ (c.e.getGroupLength(), 5);
}
