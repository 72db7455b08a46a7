#include "../support/ProcessorHarness.h"

#include "effects/InputAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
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

// The pick made from every lag's normalised difference, as plainly as it can be written: the
// analysis may compute fewer lags and several at once, but must pick the same lag every hop.
struct FullCurvePick
{
    float decimRate;
    std::vector<float> decimated;
    float level = 0.0f, sum = 0.0f;
    int count = 0;
    float hz = 0.0f;
    bool valid = false;

    explicit FullCurvePick (double sr) : decimRate ((float) (sr * 0.25)) {}

    void push (float x)
    {
        level = std::max (level * 0.9995f, std::abs (x));
        sum += x;

        if (++count < 4)
            return;

        decimated.push_back (sum * 0.25f);
        sum = 0.0f;
        count = 0;

        if (decimated.size() % InputAnalysis::kHop == 0)
            pick();
    }

    void pick()
    {
        if (! (level >= 0.01f))
        {
            valid = false;
            return;
        }

        constexpr int window = InputAnalysis::kWindow, maxLag = InputAnalysis::kMaxLag;
        std::vector<float> w (window, 0.0f);
        const int have = (int) decimated.size();

        for (int j = 0; j < window; ++j)
            w[(size_t) j] = have - window + j >= 0 ? decimated[(size_t) (have - window + j)] : 0.0f;

        std::vector<float> curve (maxLag + 1, 1.0f);
        double running = 0.0;

        for (int lag = 1; lag <= maxLag; ++lag)
        {
            float partial[8] {};

            for (int j = 0; j < InputAnalysis::kSumLength; ++j)
            {
                const float diff = w[(size_t) j] - w[(size_t) (j + lag)];
                partial[j % 8] += diff * diff;
            }

            double d = 0.0;

            for (const float v : partial)
                d += v;

            running += d;
            curve[(size_t) lag] = running > 1e-9 ? (float) (lag * d / running) : 1.0f;
        }

        int lag = -1;

        for (int t = std::max (2, (int) (decimRate / 900.0f)); t <= maxLag - 1 && lag < 0; ++t)
            if (curve[(size_t) t] < 0.15f)
                lag = t;

        if (lag < 0)
        {
            valid = false;
            return;
        }

        while (lag < maxLag && curve[(size_t) lag + 1] < curve[(size_t) lag])
            ++lag;

        hz = decimRate / (float) lag;
        valid = hz > 50.0f && hz < 900.0f;
    }
};

TEST (InputAnalysis, PicksTheLagTheFullCurvePicks)
{
    struct Case { const char* name; double rate; std::function<float (int, double)> signal; };
    juce::Random random (11);
    const auto noise = [&random] { return random.nextFloat() * 2.0f - 1.0f; };
    const double kPi = juce::MathConstants<double>::pi;

    const std::vector<Case> cases {
        { "low sine", 48000.0, [&] (int i, double sr) { return 0.5f * (float) std::sin (2 * kPi * 61.0 * i / sr); } },
        { "sine below the range", 48000.0, [&] (int i, double sr)
          { return 0.5f * (float) std::sin (2 * kPi * 41.3 * i / sr); } },
        { "sine 220", 44100.0, [&] (int i, double sr) { return 0.5f * (float) std::sin (2 * kPi * 220.0 * i / sr); } },
        { "high sine", 96000.0, [&] (int i, double sr) { return 0.3f * (float) std::sin (2 * kPi * 850.0 * i / sr); } },
        { "gliding buzz with gaps", 48000.0, [&] (int i, double sr)
          {
              const double t = i / sr, f = 90.0 + 400.0 * t;
              const double ph = std::fmod (f * t, 1.0);
              return std::fmod (t, 0.5) < 0.35 ? (float) (0.4 * (2.0 * ph - 1.0) + 0.2 * std::sin (6 * kPi * ph)) : 0.0f;
          } },
        { "noise", 48000.0, [&] (int, double) { return noise(); } },
        { "sine in noise", 48000.0, [&] (int i, double sr)
          { return 0.4f * (float) std::sin (2 * kPi * 180.0 * i / sr) + 0.25f * noise(); } },
        { "fading sine", 48000.0, [&] (int i, double sr)
          { return 0.5f * (float) std::exp (-i / sr * 4.0) * (float) std::sin (2 * kPi * 300.0 * i / sr); } },
    };

    for (const auto& c : cases)
    {
        InputAnalysis a;
        a.prepare (c.rate);
        FullCurvePick reference (c.rate);
        int hops = 0;
        std::vector<float> block (4 * InputAnalysis::kHop);

        for (int b = 0; b < (int) (1.5 * c.rate) / (int) block.size(); ++b)
        {
            for (size_t i = 0; i < block.size(); ++i)
            {
                block[i] = c.signal (b * (int) block.size() + (int) i, c.rate);
                reference.push (block[i]);
            }

            a.process (block.data(), (int) block.size());
            ++hops;
            ASSERT_EQ (a.pitchValid, reference.valid) << c.name << ", hop " << hops;
            ASSERT_EQ (a.detectedHz, reference.hz) << c.name << ", hop " << hops;
        }

        // Each case but the noise has had a lag to find.
        if (std::string (c.name) != "noise")
            EXPECT_GT (reference.hz, 0.0f) << c.name;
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
