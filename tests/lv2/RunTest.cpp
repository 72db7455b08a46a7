// Running the plugin as hosts run it: blocks with MIDI, transport and audio input.

#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace morvanta::lv2test
{
namespace
{

struct OutputCheck
{
    size_t nonFinite = 0;
    float peak = 0.0f;

    void add (const Instance& instance, uint32_t frames)
    {
        for (size_t ch = 0; ch < instance.numOutputs(); ++ch)
        {
            for (uint32_t i = 0; i < frames; ++i)
            {
                const float v = instance.output (ch)[i];

                if (! std::isfinite (v))
                    ++nonFinite;
                else
                    peak = std::max (peak, std::abs (v));
            }
        }
    }
};

// One second in blocks of `block`: notes on and off at odd offsets, the transport starting,
// changing tempo, relocating and stopping, with a position sent only at those changes.
OutputCheck playOneSecond (Instance& instance, uint32_t block)
{
    OutputCheck check;
    const auto blocks = static_cast<int> (std::ceil (instance.sampleRate() / block));
    const auto at = [block] (int offset) { return static_cast<uint32_t> (offset) % block; };
    auto& transport = instance.transport();
    transport.setTempo (100.0);
    transport.start();

    const int noteEvery = std::max (1, blocks / 16);

    for (int b = 0; b < blocks; ++b)
    {
        if (const int k = b / noteEvery; b % noteEvery == 0)
        {
            if (k % 2 == 0)
                instance.noteOn (at (b * 37), 48 + k % 24, 100);
            else
                instance.noteOff (at (b * 53), 48 + (k - 1) % 24);
        }

        if (b == blocks / 4)
            transport.setTempo (132.5);

        if (b == blocks / 2)
            transport.locate (16.0);

        if (b == blocks * 3 / 4)
            transport.stop();

        if (b == blocks * 7 / 8)
            transport.start();

        instance.run (block);
        check.add (instance, block);
    }

    return check;
}

struct RateCase
{
    double rate;
    uint32_t block;
    float latency; // round (rate * 1.5 ms)
};

class AtSampleRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (AtSampleRate, RunsASecondAndReportsItsLatency)
{
    const auto c = GetParam();
    auto instance = newInstance (c.rate, c.block);
    ASSERT_EQ (instance->numInputs(), 2u);
    ASSERT_EQ (instance->numOutputs(), 2u);

    const auto check = playOneSecond (*instance, c.block);

    EXPECT_EQ (check.nonFinite, 0u);
    EXPECT_GT (check.peak, 0.01f) << "the first preset speaks while the transport plays";
    EXPECT_LE (check.peak, 0.98f);   // the limiter's ceiling
    EXPECT_EQ (instance->latency(), c.latency);
}

// Energy of channel 0 per window of `window` frames over `seconds`, with the host's transport
// started once at beat 0 and never reported again, as hosts do.
std::vector<double> energyWhileThePositionIsSentOnce (bool startTransport, double seconds, uint32_t window)
{
    auto instance = newInstance (48000.0, 256);
    instance->setParameter (0, "rummix", 0.0f);   // no room tail between the groups
    instance->transport().setTempo (120.0);

    if (startTransport)
        instance->transport().start();

    std::vector<double> energy;
    double sum = 0.0;
    uint32_t inWindow = 0;

    for (uint32_t done = 0; done < (uint32_t) (seconds * 48000.0); done += 256)
    {
        instance->run (256);

        for (uint32_t i = 0; i < 256; ++i)
        {
            sum += (double) instance->output (0)[i] * instance->output (0)[i];

            if (++inWindow == window)
            {
                energy.push_back (sum);
                sum = 0.0;
                inWindow = 0;
            }
        }
    }

    return energy;
}

// The first preset's phrase fills the first 7 of its group's 32 sixteenths (4 s at 120 BPM): the
// voice speaks at 0 s, falls silent, and speaks again exactly when the second group starts,
// only if the blocks between the one position the host sent kept counting beats.
TEST (Transport, StepsFollowTheHostBetweenItsPositions)
{
    const uint32_t window = 4800; // 0.1 s
    const auto energy = energyWhileThePositionIsSentOnce (true, 4.5, window);
    ASSERT_EQ (energy.size(), 45u);

    EXPECT_GT (energy[1], 1e-3);                 // speaking from the start
    EXPECT_LT (energy[35] + energy[36], 1e-6);   // 3.5..3.7 s: the rests of the first group
    EXPECT_LT (energy[39], 1e-6);                // 3.9..4.0 s: still before the second group
    EXPECT_GT (energy[40] + energy[41], 1e-3);   // 4.0 s: the second group begins on its beat

    // With the transport stopped nothing plays: no key, no steps.
    const auto stopped = energyWhileThePositionIsSentOnce (false, 1.0, window);

    for (const double e : stopped)
        EXPECT_EQ (e, 0.0);
}

INSTANTIATE_TEST_SUITE_P (Lv2, AtSampleRate,
                          ::testing::Values (RateCase { 44100.0, 256, 66.0f }, RateCase { 48000.0, 256, 72.0f },
                                             RateCase { 22050.0, 1, 33.0f }, RateCase { 96000.0, 4096, 144.0f },
                                             RateCase { 192000.0, 8192, 288.0f }),
                          [] (const auto& p)
                          {
                              return "Hz" + std::to_string (static_cast<int> (p.param.rate)) + "_Block"
                                     + std::to_string (p.param.block);
                          });

TEST (Run, WithoutAnyTransportFromTheHost)
{
    auto instance = newInstance (48000.0, 256);
    OutputCheck check;

    for (int b = 0; b < 100; ++b)
    {
        if (b % 10 == 0)
            instance->noteOn (3, 60, 90);

        if (b % 10 == 6)
            instance->noteOff (200, 60);

        instance->run (256);
        check.add (*instance, 256);
    }

    EXPECT_EQ (check.nonFinite, 0u);
    EXPECT_EQ (instance->latency(), 72.0f);
}

TEST (Run, ZeroFrameBlocksAreHarmless)
{
    auto instance = newInstance (48000.0, 256);
    instance->run (0);
    EXPECT_EQ (instance->latency(), 72.0f);

    // Events at frame 0 of an empty block, then normal blocks again.
    instance->noteOn (0, 60, 100);
    instance->transport().start();
    instance->setParameter (0, "vol", -6.0f);
    instance->run (0);

    OutputCheck check;
    instance->run (256);
    check.add (*instance, 256);
    instance->run (0);
    instance->run (1);
    check.add (*instance, 1);

    EXPECT_EQ (check.nonFinite, 0u);
    EXPECT_EQ (stateXml (*instance).param ("vol"), -6.0);
}

// In every play mode: MIDI that hosts and keyboards really send, crowded into few blocks, with
// and without a rolling transport.
TEST (Run, UnusualAndDenseMidiInEveryPlayMode)
{
    const auto* play = info().findParameter ("play");
    ASSERT_NE (play, nullptr);

    for (float mode = play->minimum.value_or (0.0f); mode <= play->maximum.value_or (0.0f); mode += 1.0f)
    {
        for (const bool rolling : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "play " << mode << (rolling ? " rolling" : " stopped"));
            auto instance = newInstance (48000.0, 512);
            instance->setParameter (0, "play", mode);

            if (rolling)
                instance->transport().start();

            OutputCheck check;

            for (int note = 0; note < 128; ++note)
                instance->noteOn (static_cast<uint32_t> (note), note, 1 + note % 127);

            instance->midi (511, { 0x90, 64, 0 }); // note on with velocity 0 is a note off
            instance->run (512);
            check.add (*instance, 512);

            instance->controller (0, 64, 127); // sustain
            instance->midi (1, { 0xe0, 0x00, 0x00 });     // pitch bend, lowest
            instance->midi (2, { 0xe0, 0x7f, 0x7f });     // and highest
            instance->midi (3, { 0xd0, 0x60 });           // channel pressure
            instance->midi (4, { 0xc0, 0x05 });           // program change
            instance->midi (5, { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 }); // sysex
            instance->noteOn (6, 60, 127, 16);
            instance->noteOff (6, 60, 16);                 // on and off at the same frame
            instance->noteOff (7, 61);                     // off without an on
            instance->run (512);
            check.add (*instance, 512);

            for (int note = 0; note < 128; ++note)
                instance->noteOff (static_cast<uint32_t> (note * 3), note);

            instance->controller (400, 64, 0);
            instance->controller (401, 120, 0); // all sound off
            instance->controller (402, 123, 0); // all notes off
            instance->run (512);
            check.add (*instance, 512);

            for (int b = 0; b < 20; ++b)
            {
                instance->run (512);
                check.add (*instance, 512);
            }

            EXPECT_EQ (check.nonFinite, 0u);
        }
    }
}

// The audio inputs feed the plugin in both routes; loud noise and a DC offset must not upset it.
TEST (Run, AudioInputInEveryInputAndRoute)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const float input : { 0.0f, 1.0f })
    {
        for (const float route : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "input " << input << " route " << route);
            auto instance = newInstance (44100.0, 512);
            instance->setParameter (0, "input", input);
            instance->setParameter (0, "route", route);
            instance->transport().start();
            OutputCheck check;

            for (int b = 0; b < 100; ++b)
            {
                for (size_t ch = 0; ch < instance->numInputs(); ++ch)
                    for (uint32_t i = 0; i < 512; ++i)
                        instance->input (ch)[i] = b < 50 ? noise (rng) : 0.9f;

                if (b % 20 == 0)
                    instance->noteOn (b, 48 + b / 20, 110);

                instance->run (512);
                check.add (*instance, 512);
            }

            EXPECT_EQ (check.nonFinite, 0u);
        }
    }
}

// jalv sends bar and barBeat but no time:beat; tempos and meters at the edges of sense.
TEST (Run, TransportWithoutBeatAndOddMeters)
{
    auto instance = newInstance (44100.0, 512);
    OutputCheck check;
    Position pos;
    pos.withBeat = false;
    pos.playing = true;

    const struct { double bpm; float beatsPerBar; int beatUnit; } cases[] {
        { 120.0, 4.0f, 4 }, { 20.0, 7.0f, 8 }, { 999.0, 1.0f, 1 }, { 60.0, 0.0f, 0 }, { 0.0, 4.0f, 4 },
    };

    for (const auto& c : cases)
    {
        pos.bpm = c.bpm;
        pos.beatsPerBar = c.beatsPerBar;
        pos.beatUnit = c.beatUnit;
        instance->position (0, pos);
        instance->noteOn (10, 50, 100);

        for (int b = 0; b < 20; ++b)
        {
            instance->run (512);
            check.add (*instance, 512);
        }
    }

    EXPECT_EQ (check.nonFinite, 0u);
}

// Hosts bypass through the lv2:enabled port and render offline through lv2:freeWheeling.
TEST (Run, HostBypassAndOfflineRendering)
{
    auto instance = newInstance (48000.0, 256);
    instance->transport().start();
    OutputCheck check;

    const struct { float enabled, freeWheeling; } states[] { { 0, 0 }, { 1, 1 }, { 0, 1 }, { 1, 0 } };

    for (const auto& s : states)
    {
        instance->setControl ("enabled", s.enabled);
        instance->setControl ("freeWheeling", s.freeWheeling);
        instance->noteOn (0, 57, 100);

        OutputCheck state;

        for (int b = 0; b < 20; ++b)
        {
            for (size_t ch = 0; ch < instance->numInputs(); ++ch)
                for (uint32_t i = 0; i < 256; ++i)
                    instance->input (ch)[i] = 0.5f;

            instance->run (256);
            check.add (*instance, 256);
            state.add (*instance, 256);
        }

        // Bypassed, an instrument is silent: passing the input through would also skip the
        // latency the host compensates for.
        if (s.enabled == 0.0f)
            EXPECT_EQ (state.peak, 0.0f) << "free-wheeling " << s.freeWheeling;
        else
            EXPECT_GT (state.peak, 0.0f) << "free-wheeling " << s.freeWheeling;
    }

    EXPECT_EQ (check.nonFinite, 0u);
    EXPECT_EQ (instance->latency(), 72.0f);
}

} // namespace
} // namespace morvanta::lv2test
