/*
 * Checks the ping-pong echo in three ways. First, an impulse is sent into the left input and the
 * timing of its repeats is checked. Second, clearTails is checked to silence the repeats. Third,
 * the echo's block processing is compared sample for sample against SampleBySampleEcho, a
 * per-sample model of the same path. In that model the mono input and the right line's feedback
 * are written into line A, which is heard on the left. Line A's filtered feedback is written into
 * line B, which is heard on the right. So each repeat lands one delay later on the other side.
 */
#include "effects/DelayRead.h"
#include "effects/MathConstants.h"
#include "effects/PingPongEcho.h"
#include "effects/SoftClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace morvanta;

namespace
{

struct Echo
{
    PingPongEcho echo;
    float feedback;

    // 48000 samples is one second of silence at 48 kHz, so the delay glide has run its course
    // before any test input arrives.
    explicit Echo (float fb) : feedback (fb)
    {
        echo.prepare (48000.0);
        run (std::vector<float> (48000, 0.0f));   // the delay time glides to 0.5 s
    }

    // An input on the left only; returns both outputs.
    std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> l)
    {
        std::vector<float> r (l.size(), 0.0f);

        // The input is fed in 512-sample blocks, and the last block is shortened to what remains.
        // Mix is 1 and the delay is fixed at 0.5 s.
        for (size_t pos = 0; pos < l.size(); pos += 512)
        {
            const int n = (int) std::min<size_t> (512, l.size() - pos);
            echo.process (l.data() + pos, r.data() + pos, n, 1.0f, feedback, 0.5f);
        }

        // process adds the echo into the buffers in place, so the returned vectors hold the dry
        // input plus the wet signal.
        return { l, r };
    }
};

std::vector<float> impulse (size_t length)
{
    std::vector<float> x (length, 0.0f);
    x[0] = 0.5f;
    return x;
}

size_t loudest (const std::vector<float>& x, size_t from)
{
    size_t best = from;

    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;

    return best;
}

float peakFrom (const std::vector<float>& x, size_t from)
{
    float p = 0.0f;

    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));

    return p;
}

} // namespace

TEST (PingPongEcho, RepeatsAlternateSidesInTime)
{
    // Without feedback: one echo, on the left, where the wobble moves it by under a millisecond.
    Echo once (0.0f);
    const auto [l, r] = once.run (impulse (72000));
    // The search starts at 1000 to skip the dry impulse at 0. The echo is expected at 0.5 s ×
    // 48000 = 24000 samples.
    EXPECT_NEAR ((double) loudest (l, 1000), 24000.0, 45.0);
    EXPECT_GT (std::abs (l[loudest (l, 1000)]), 0.1f);
    EXPECT_LT (peakFrom (r, 1000), 1e-3f);

    // With feedback the repeats alternate: right at 1.0 s, left again at 1.5 s.
    Echo fb (0.7f);
    const auto [l2, r2] = fb.run (impulse (80000));
    EXPECT_NEAR ((double) loudest (r2, 1000), 48000.0, 40.0);
    // The search starts at 36000 to skip the first left echo at 24000. The third repeat is A → B →
    // A, at 3 × 24000 = 72000.
    EXPECT_NEAR ((double) loudest (l2, 36000), 72000.0, 60.0);
}

TEST (PingPongEcho, ClearTailsSilencesTheRepeats)
{
    Echo fb (0.7f);
    fb.run (impulse (30000));
    fb.echo.clearTails();
    const auto [l, r] = fb.run (std::vector<float> (100000, 0.0f));
    EXPECT_EQ (peakFrom (l, 0), 0.0f);
    EXPECT_EQ (peakFrom (r, 0), 0.0f);
}

namespace
{

// The echo one sample at a time, reads, feedback and writes interleaved: the echo may run a piece
// of the block in passes but must make the same samples.
struct SampleBySampleEcho
{
    double sampleRate;
    std::vector<float> lineA, lineB;
    int write = 0;
    OnePole lowCut[2], highCut[2];
    float wobblePhase = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime;

    explicit SampleBySampleEcho (double sr) : sampleRate (sr)
    {
        // Four seconds of line leaves room for the largest clamped delay, 3.5 s, plus the wobble.
        lineA.assign ((size_t) (sr * 4.0) + 8, 0.0f);
        lineB = lineA;

        for (int k = 0; k < 2; ++k)
        {
            lowCut[k].setCutoff (340.0f, (float) sr);
            highCut[k].setCutoff (2917.5f, (float) sr);
        }

        // The delay time glides linearly over 0.25 s from zero, so the first reads sit almost on
        // the write position.
        delayTime.reset (sr, 0.25);
        delayTime.setCurrentAndTargetValue (0.0f);
    }

    void process (float* l, float* r, int n, float mix, float feedback, float delaySeconds)
    {
        const auto sr = (float) sampleRate;
        delayTime.setTargetValue (std::clamp (delaySeconds, 0.01f, 3.5f));
        const float fb = std::clamp (feedback, 0.0f, 0.7f);
        const int size = (int) lineA.size();

        const auto feedbackFrom = [&] (float y, int line)
        {
            const float band = highCut[line].lowPass (lowCut[line].highPass (y));
            // The feedback is band-limited, scaled and soft-clipped. This is where the bursts of
            // 4.0 in the test push the clip.
            return softClip (band * fb * 1.1f) / 1.1f;
        };

        for (int i = 0; i < n; ++i)
        {
            const float mono = (l[i] + r[i]) * 0.5f;
            // A 0.55 Hz wobble; the phase is wrapped once it passes 2π.
            wobblePhase += twoPi * 0.55f / sr;

            if (wobblePhase > twoPi)
                wobblePhase -= twoPi;

            // Together the two sines move the delay by at most 0.6 + 0.225 = 0.825 ms, which is
            // the under-a-millisecond shift the timing test allows for.
            const float t = delayTime.getNextValue() + 0.0006f * std::sin (wobblePhase)
                          + 0.000225f * std::sin (2.7f * wobblePhase);
            // The read position is counted in samples behind the write index. It is wrapped into
            // the line while negative, and kept fractional for interpolation.
            double position = (double) write - (double) t * sampleRate;

            while (position < 0.0)
                position += size;

            // Both lines are read before this sample's writes. With a near-zero delay, the read
            // therefore sees the slot's old content rather than the value about to be stored.
            const float yA = readInterpolated (lineA.data(), size, position);
            const float yB = readInterpolated (lineB.data(), size, position);
            l[i] += mix * yA;
            r[i] += mix * yB;
            const float fbB = feedbackFrom (yB, 1);
            const float fbA = feedbackFrom (yA, 0);
            // The cross-feed: A takes the input plus B's feedback, while B takes only A's
            // feedback.
            lineA[(size_t) write] = mono + fbB;
            lineB[(size_t) write] = fbA;

            if (++write >= size)
                write = 0;
        }
    }
};

} // namespace

TEST (PingPongEcho, PiecesMatchSampleBySample)
{
    // From a fresh start the delay glides up from zero, so the first reads land on samples just
    // written; later ones reach back further than a piece.
    const struct { const char* name; double rate; int block; float delay, feedback; } cases[] {
        { "fresh start, shortest delay", 48000.0, 256, 0.01f, 0.7f },
        { "one-sample blocks", 44100.0, 1, 0.03f, 0.5f },
        { "odd blocks, long delay", 96000.0, 999, 3.5f, 0.7f },
        { "low rate: pieces longer than the delay", 4000.0, 512, 0.01f, 0.6f },
        { "blocks just over a piece", 22050.0, 65, 0.2f, 0.7f },
    };

    for (const auto& c : cases)
    {
        PingPongEcho echo;
        echo.prepare (c.rate);
        SampleBySampleEcho reference (c.rate);
        juce::Random random (5);
        const int total = (int) (c.rate * 1.5);
        std::vector<float> l ((size_t) c.block), r ((size_t) c.block), rl, rr;
        bool differs = false;

        // The loop stops at the first block that differs, so the message names the case at its
        // first divergence.
        for (int done = 0; done < total && ! differs; done += c.block)
        {
            // Loud bursts drive the feedback clip; the delay time moves halfway through.
            const float delay = done > total / 2 ? c.delay * 1.7f : c.delay;

            for (int i = 0; i < c.block; ++i)
            {
                // Each 3000 samples open with a 400-sample burst; the rest is silence, which lets
                // the tails ring.
                const bool burst = (done + i) % 3000 < 400;
                l[(size_t) i] = burst ? 4.0f * (random.nextFloat() - 0.5f) : 0.0f;
                r[(size_t) i] = burst ? random.nextFloat() - 0.5f : 0.0f;
            }

            rl = l;
            rr = r;
            echo.process (l.data(), r.data(), c.block, 0.8f, c.feedback, delay);
            reference.process (rl.data(), rr.data(), c.block, 0.8f, c.feedback, delay);
            // Exact float equality: block processing must reproduce every bit of the reference.
            differs = l != rl || r != rr;
        }

        EXPECT_FALSE (differs) << c.name;
    }
}
