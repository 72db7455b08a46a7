// Automation gone wild: every parameter moved to a random value every 32 frames through patch:Set,
// ends and beyond-the-ends included, while notes play, the host transport plays, stops, jumps and
// changes tempo, and the input carries anything from denormals to far above full scale.

#include "HostileInput.h"
#include "Validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>

namespace morvanta::lv2test
{
namespace
{

class Fuzzer
{
public:
    explicit Fuzzer (Rig& r) : rig (r), rng (8675309) {}

    // A value a host might send: an end of the range, past an end, a menu entry, anything between,
    // and now and then what a broken automation lane sends.
    float randomValue (const ParameterInfo& p)
    {
        const float lo = p.minimum.value_or (0.0f), hi = p.maximum.value_or (1.0f), span = hi - lo;

        switch (rng() % 9)
        {
            case 0:  return lo;
            case 1:  return hi;
            case 2:  return lo - span * uniform (0.0f, 2.0f);
            case 3:  return hi + span * uniform (0.0f, 2.0f);
            case 4:  if (! p.scalePoints.empty()) return p.scalePoints[rng() % p.scalePoints.size()].value; [[fallthrough]];
            case 5:
            case 6:
            case 7:  return uniform (lo, hi);
            default: break;
        }

        const float broken[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
        return rng() % 4 == 0 ? broken[rng() % 5] : uniform (lo, hi);
    }

    // Every parameter at frames 0, 32, 64 ... of the next block; notes, input and transport too.
    void queueBlock (uint32_t frames)
    {
        for (uint32_t at = 0; at < frames; at += 32)
            for (const auto& p : info().parameters)
                rig->setParameter (at, p.id, randomValue (p));

        const auto frame = [&] { return (uint32_t) (rng() % frames); };

        switch (rng() % 6)
        {
            case 0: rig->noteOn (frame(), 36 + (int) (rng() % 48), 1 + (int) (rng() % 127)); break;
            case 1: rig->noteOff (frame(), 36 + (int) (rng() % 48)); break;
            case 2: if (rng() % 8 == 0) rig->controller (frame(), 123, 0); break;
            default: break;
        }

        auto& transport = rig->transport();

        switch (rng() % 40)
        {
            case 0: transport.start(); break;
            case 1: transport.stop(); break;
            case 2: transport.locate (uniform (0.0f, 200.0f)); break;
            case 3: transport.setTempo (uniform (10.0f, 450.0f)); break;
            case 4: transport.setMeter ((float) (1 + rng() % 12), 1 << (rng() % 4)); break;
            default: break;
        }

        std::vector<float*> inputs;

        for (size_t ch = 0; ch < rig->numInputs(); ++ch)
            inputs.push_back (rig->input (ch));

        fillHostileInput (inputs, frames, rng);
    }

    uint32_t nextBlockSize()
    {
        static const uint32_t sizes[] { 32, 64, 1, 17, 64, 48 };
        return sizes[block++ % 6];
    }

    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }

private:
    Rig& rig;
    std::mt19937 rng;
    size_t block = 0;
};

// In the middle of the storm, each menu entry a host offers still selects exactly that entry:
// the last value sent in a block is the one that holds.
TEST (ParameterFuzz, EveryScalePointSelectsItsChoiceWhileAutomated)
{
    Rig rig (48000.0, 64);
    Fuzzer fuzz (rig);
    rig->transport().start();
    size_t points = 0;

    for (const auto& p : info().parameters)
    {
        for (const auto& sp : p.scalePoints)
        {
            fuzz.queueBlock (64);
            rig->setParameter (63, p.id, sp.value);
            rig.run (64);
            ++points;

            EXPECT_EQ (stateXml (*rig).param (p.id), (double) sp.value) << p.id << " chose \"" << sp.label << "\"";
        }
    }

    EXPECT_GT (points, 100u);
    expectClean (rig);
}

// After the storm, a last round of in-range values is what the plugin holds and saves.
TEST (ParameterFuzz, TheLastValuesSentAreTheOnesKept)
{
    Rig rig (48000.0, 64);
    Fuzzer fuzz (rig);
    rig->transport().start();

    for (int b = 0; b < 200; ++b)
    {
        fuzz.queueBlock (64);
        rig.run (64);
    }

    std::mt19937 rng (99);
    std::vector<std::pair<std::string, double>> sent;

    for (const auto& p : info().parameters)
    {
        const float lo = p.minimum.value_or (0.0f), hi = p.maximum.value_or (1.0f);
        const float v = p.scalePoints.empty() ? std::uniform_real_distribution<float> (lo, hi) (rng)
                                              : p.scalePoints[rng() % p.scalePoints.size()].value;
        rig->setParameter (5, p.id, v);
        sent.emplace_back (p.id, v);
    }

    rig.run (64);
    const auto doc = stateXml (*rig);

    for (const auto& [id, value] : sent)
    {
        const auto kept = doc.param (id);
        ASSERT_TRUE (kept.has_value()) << id;
        EXPECT_NEAR (*kept, value, 1e-5 * std::max (1.0, std::abs (value))) << id;
    }

    expectClean (rig);
}

} // namespace
} // namespace morvanta::lv2test
