#include "../support/ProcessorHarness.h"

#include "effects/InputAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

namespace
{

std::vector<float> sine (float hz, float amp, int n, double sr = 48000.0)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amp * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sr);

    return v;
}

void feed (InputAnalysis& a, const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); i += 32)
        a.process (x.data() + i, (int) std::min<size_t> (32, x.size() - i));
}

void setParam (MorvantaProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

} // namespace

TEST (InputAnalysis, FindsTheNearestWholeLag)
{
    InputAnalysis a;
    a.prepare (48000.0);
    EXPECT_FLOAT_EQ (a.decimRate, 12000.0f);

    // 2920 input samples fill the window; the analysis after that sees only the sine.
    feed (a, sine (220.0f, 0.5f, 2920 + 256));
    EXPECT_TRUE (a.pitchValid);
    EXPECT_FLOAT_EQ (a.detectedHz, 12000.0f / 55.0f);
}

TEST (InputAnalysis, QuietLowAndNoisyInputs)
{
    {
        InputAnalysis a;
        a.prepare (48000.0);
        feed (a, sine (220.0f, 0.005f, 48000));
        EXPECT_LT (a.inputLevel, 0.01f);
        EXPECT_FALSE (a.pitchValid);
        EXPECT_EQ (a.detectedHz, 0.0f);
    }
    {
        // Found and stored, but outside the usable range.
        InputAnalysis a;
        a.prepare (48000.0);
        feed (a, sine (40.0f, 0.5f, 48000));
        EXPECT_NEAR (a.detectedHz, 40.0f, 0.5f);
        EXPECT_FALSE (a.pitchValid);
    }
    {
        // White noise has no period under the threshold: never valid, nothing stored.
        InputAnalysis a;
        a.prepare (48000.0);
        std::vector<float> noise (16384);
        juce::Random r (7);

        for (auto& v : noise)
            v = r.nextFloat() * 2.0f - 1.0f;

        feed (a, noise);
        EXPECT_GT (a.inputLevel, 0.9f);
        EXPECT_FALSE (a.pitchValid);
        EXPECT_EQ (a.detectedHz, 0.0f);
    }
}

TEST (InputPath, OnlyMikSparFeedsTheAnalysis)
{
    MorvantaProcessor p;
    BlockRunner run (p, 48000.0, 256);
    const auto x = sine (220.0f, 0.5f, 48000);

    const auto playSine = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                std::copy (x.begin() + b * 256, x.begin() + (b + 1) * 256, run.buffer.getWritePointer (ch));

            run.run (256);
        }
    };

    setParam (p, "input", 0.0f);
    playSine (40);
    EXPECT_EQ (p.instrument.engine().inputAnalysis().inputLevel, 0.0f);
    EXPECT_FALSE (p.instrument.engine().inputAnalysis().pitchValid);

    setParam (p, "input", 1.0f);
    playSine (40);
    EXPECT_TRUE (p.instrument.engine().inputAnalysis().pitchValid);
    EXPECT_NEAR (p.instrument.engine().inputAnalysis().detectedHz, 218.18f, 0.01f);

    // Back to text: the analysis stops and keeps what it had.
    setParam (p, "input", 0.0f);
    p.instrument.engine().inputAnalysis().inputLevel = 0.123f;
    playSine (10);
    EXPECT_EQ (p.instrument.engine().inputAnalysis().inputLevel, 0.123f);
    EXPECT_TRUE (p.instrument.engine().inputAnalysis().pitchValid);
}

TEST (InputPath, MonoBusPassesAtItsOwnLevel)
{
    MorvantaProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
    ASSERT_EQ (p.getTotalNumInputChannels(), 1);

    BlockRunner run (p, 48000.0, 64);
    setParam (p, "input", 1.0f);

    for (int i = 0; i < 64; ++i)
    {
        run.buffer.setSample (0, i, 0.25f);
        run.buffer.setSample (1, i, -1.0f);   // not an input channel: ignored
    }

    run.run (64);
    EXPECT_EQ (p.instrument.input().mono()[0], 0.25f);
    EXPECT_EQ (p.instrument.input().mono()[63], 0.25f);
    EXPECT_FLOAT_EQ (p.instrument.engine().inputAnalysis().inputLevel, 0.25f);

    // A stereo bus averages its two channels.
    MorvantaProcessor s;
    BlockRunner stereo (s, 48000.0, 64);
    setParam (s, "input", 1.0f);

    for (int i = 0; i < 64; ++i)
    {
        stereo.buffer.setSample (0, i, 0.25f);
        stereo.buffer.setSample (1, i, -0.75f);
    }

    stereo.run (64);
    EXPECT_EQ (s.instrument.input().mono()[10], -0.25f);
}
