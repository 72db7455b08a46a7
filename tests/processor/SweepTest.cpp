// Reliability across the whole parameter space: every setting, rate and block size must give
// finite output within the limiter's ceiling without the audio thread touching the heap, and the
// feedback effects must die away.

#include "../support/AllocationCounter.h"
#include "../support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace morvanta;

namespace
{

using Settings = std::vector<std::pair<P, float>>;

void set (MorvantaProcessor& p, P id, float value)
{
    auto* param = p.apvts.getParameter (paramDef (id).id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

std::string describe (double rate, int block, const Settings& settings)
{
    std::ostringstream s;
    s << rate << " Hz, block " << block << ":";

    for (const auto& [id, value] : settings)
        s << " " << paramDef (id).id << "=" << value;

    return s.str();
}

// A processor at the given rate with the host playing, two keys held and a sine on the input
// (heard only when the input is in use).
struct Rig
{
    Rig (double rateIn, int maxBlock, const Settings& settings) : rate (rateIn), runner (processor, rateIn, maxBlock)
    {
        for (const auto& [id, value] : settings)
            set (processor, id, value);

        processor.setPlayHead (&head);
        head.reportOnce (120.0, 0.0, true);
        runner.midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        runner.midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    }

    ~Rig() { processor.setPlayHead (nullptr); }

    void feedInput (int n, float amplitude)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = amplitude * std::sin (phase);
            phase = std::fmod (phase + 2.0f * 3.14159265f * 196.0f / (float) rate, 2.0f * 3.14159265f);
            runner.buffer.setSample (0, i, x);
            runner.buffer.setSample (1, i, x);
        }
    }

    double rate;
    MorvantaProcessor processor;
    ScriptedPlayHead head;
    BlockRunner runner;
    float phase = 0.0f;
};

struct Outcome
{
    long nonFinite = 0;
    float peak = 0.0f;
    long allocations = 0;
};

Outcome runCase (double rate, int block, const Settings& settings, double seconds = 0.25)
{
    Rig rig (rate, block, settings);
    Outcome o;
    const int total = (int) (seconds * rate);

    for (int done = 0, b = 0; done < total; done += block, ++b)
    {
        if (done >= total / 2 && done < total / 2 + block)
            rig.runner.midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 80), 0);

        rig.feedInput (block, 0.4f);

        if (b == 0)
        {
            rig.runner.run (block);
        }
        else
        {
            // Everything after the first block must already be heap-free.
            alloccount::ScopedAllocationCount scope;
            rig.runner.run (block);
            o.allocations += scope.counts().allocations + scope.counts().frees;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const float v = rig.runner.buffer.getSample (ch, i);

                if (! std::isfinite (v))
                    ++o.nonFinite;
                else
                    o.peak = std::max (o.peak, std::abs (v));
            }
    }

    return o;
}

void expectSafe (double rate, int block, const Settings& settings)
{
    const auto o = runCase (rate, block, settings);
    EXPECT_EQ (o.nonFinite, 0) << describe (rate, block, settings);
    EXPECT_LE (o.peak, 0.98f) << describe (rate, block, settings);
    EXPECT_EQ (o.allocations, 0) << describe (rate, block, settings);
}

constexpr double rates[] { 44100.0, 48000.0, 96000.0 };

TEST (Sweep, EveryParameterAtItsLimitsAndDefault)
{
    for (const double rate : rates)
        for (const int block : { 37, 512 })
            for (int i = 0; i < kNumParams; ++i)
            {
                const auto& def = paramDefs()[i];

                for (const float v : { def.minValue, def.maxValue, def.defaultValue })
                    expectSafe (rate, block, { { (P) i, v } });
            }
}

Settings randomSettings (std::mt19937& rng)
{
    Settings s;
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& def = paramDefs()[i];
        const float u = unit (rng);
        // A quarter of the draws sit on an end of the range, where faults like to live.
        float v = u < 0.125f ? def.minValue
                : u < 0.25f  ? def.maxValue
                             : def.minValue + unit (rng) * (def.maxValue - def.minValue);

        if (def.kind != ParamKind::Float)
            v = std::round (v);

        s.emplace_back ((P) i, v);
    }

    return s;
}

TEST (Sweep, SeededRandomCombinations)
{
    std::mt19937 rng (20240611u);

    for (int k = 0; k < 300; ++k)
    {
        const auto settings = randomSettings (rng);
        const double rate = rates[k % 3];
        // Single-sample blocks on a tenth of the cases: the slowest path, so kept representative.
        const int block = k % 10 == 0 ? 1 : (k % 2 == 0 ? 37 : 512);
        expectSafe (rate, block, settings);
    }
}

// Feedback stages driven hard, then left alone: the tail must shrink, not hold or grow.
namespace
{

// Drives a setting for 2 s, then stops the notes and the transport: the tail's energy in the last
// of the silent seconds must be below that of the first.
void expectTailDiesAway (double rate, const Settings& settings, int tailSeconds)
{
    constexpr int block = 480;
    Rig rig (rate, block, settings);
    const int second = (int) rate;

    for (int done = 0; done < 2 * second; done += block)
    {
        rig.feedInput (block, 0.4f);
        rig.runner.run (block);
    }

    rig.runner.midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    rig.head.reportOnce (120.0, 4.0, false);
    rig.runner.buffer.clear();
    std::vector<double> energy;

    for (int s = 0; s < tailSeconds; ++s)
    {
        double e = 0.0;

        for (int done = 0; done < second; done += block)
        {
            rig.runner.buffer.clear();
            rig.runner.run (block);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    e += (double) rig.runner.buffer.getSample (ch, i) * rig.runner.buffer.getSample (ch, i);
        }

        energy.push_back (e);
    }

    const auto what = describe (rate, block, settings);
    EXPECT_GT (energy.front(), 0.0) << what;
    EXPECT_LT (energy.back(), energy.front()) << what << " first " << energy.front() << " last " << energy.back();
}

const Settings echoOnly { { P::ekomix, 1.0f }, { P::ekofb, 0.7f }, { P::ekodiv, 0.0f }, { P::rummix, 0.0f } };
const Settings plateAndRoom { { P::ekomix, 0.0f }, { P::plat, 1.0f }, { P::rummix, 1.0f }, { P::rumsize, 1.0f } };
const Settings shimmerOnly { { P::ekomix, 0.0f }, { P::rummix, 1.0f }, { P::rumsize, 1.0f }, { P::shimmer, 1.0f } };
const Settings everything { { P::ekomix, 1.0f }, { P::ekofb, 0.7f }, { P::ekodiv, 7.0f }, { P::plat, 1.0f },
                            { P::rummix, 1.0f }, { P::rumsize, 1.0f }, { P::shimmer, 1.0f }, { P::korn, 1.0f },
                            { P::drive, 1.0f }, { P::vol, 12.0f } };

} // namespace

TEST (Sweep, FeedbackTailsDieAway)
{
    // At 96 kHz the reverb's per-sample damping leaves more treble in the octave-up loop, so the
    // largest room with full shimmer swells for several seconds before it falls.
    const struct { double rate; const Settings& settings; int seconds; } cases[] {
        { 48000.0, echoOnly, 10 },     { 96000.0, echoOnly, 10 },   { 48000.0, plateAndRoom, 10 },
        { 48000.0, shimmerOnly, 10 },  { 48000.0, everything, 10 },
        { 96000.0, shimmerOnly, 30 },  { 96000.0, everything, 30 },
    };

    for (const auto& c : cases)
        expectTailDiesAway (c.rate, c.settings, c.seconds);
}

} // namespace
