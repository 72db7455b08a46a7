#include "../support/AllocationCounter.h"

#include "effects/Noise.h"
#include "effects/SoftClip.h"
#include "effects/ToneBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace morvanta;

namespace
{

std::vector<float> sine (float freq, float amp, int n, double sr)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amp * (float) std::sin (twoPiDouble * freq * i / sr);

    return v;
}

std::vector<float> noise (int n, std::uint32_t seed, float amp = 0.5f)
{
    std::vector<float> v ((size_t) n);

    for (auto& x : v)
        x = amp * bipolarNoise (seed);

    return v;
}

std::unique_ptr<ToneBox> preparedBox (double sr)
{
    auto box = std::make_unique<ToneBox>();
    box->prepare (sr, 512);
    return box;
}

// Stereo signal processed in blocks of 256.
struct Stereo
{
    std::vector<float> l, r;

    void run (ToneBox& box, int mode, float mix, int from = 0, int to = -1)
    {
        to = to < 0 ? (int) l.size() : to;

        for (int i = from; i < to; i += 256)
        {
            const int n = std::min (256, to - i);
            box.process (l.data() + i, r.data() + i, n, mode, mix);
        }
    }
};

// The lag in [lo, hi] at which the signal correlates best with itself.
int bestLag (const std::vector<float>& x, int start, int lo, int hi)
{
    int best = lo;
    double bestSum = -1e300;

    for (int lag = lo; lag <= hi; ++lag)
    {
        double sum = 0.0;

        for (size_t i = (size_t) start; i + (size_t) lag < x.size(); ++i)
            sum += (double) x[i] * x[i + (size_t) lag];

        if (sum > bestSum)
            bestSum = sum, best = lag;
    }

    return best;
}

} // namespace

TEST (SoftClip, ShapeAndLimits)
{
    EXPECT_EQ (softClip (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (softClip (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (softClip (-3.0f), -1.0f);
    EXPECT_EQ (softClip (3.5f), 1.0f);
    EXPECT_EQ (softClip (-1e30f), -1.0f);
    EXPECT_NEAR (softClip (0.01f), 0.01f, 1e-6f);              // unity slope near 0
    EXPECT_FLOAT_EQ (softClip (1.0f), 28.0f / 36.0f);

    for (float x = -4.0f; x < 4.0f; x += 0.01f)                // monotonic, never beyond +-1
    {
        EXPECT_LE (std::abs (softClip (x)), 1.0f);
        EXPECT_LE (softClip (x), softClip (x + 0.01f));
    }
}

TEST (SoftClip, FourLanesGiveWhatOneGives)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> xs { 0.0f, -0.0f, 1e-40f, -1e-40f, 3.0f, -3.0f, std::nextafter (3.0f, 4.0f),
                            std::nextafter (-3.0f, -4.0f), std::nextafter (3.0f, 0.0f), 1e30f, -1e30f, inf, -inf, nan };

    for (float x = -5.0f; x < 5.0f; x += 0.0137f)
        xs.push_back (x);

    while (xs.size() % 4 != 0)
        xs.push_back (0.5f);

    for (size_t i = 0; i < xs.size(); i += 4)
    {
        const Floats4 four = softClip (Floats4 { xs[i], xs[i + 1], xs[i + 2], xs[i + 3] });

        for (int k = 0; k < 4; ++k)
        {
            const float one = softClip (xs[i + (size_t) k]), lane = four[k];

            if (std::isnan (one))
                EXPECT_TRUE (std::isnan (lane)) << xs[i + (size_t) k];
            else
                EXPECT_EQ (std::memcmp (&one, &lane, sizeof (float)), 0) << xs[i + (size_t) k];
        }
    }
}

TEST (ToneBox, ModeSetsItsCornersAndFilters)
{
    constexpr double sr = 48000.0;
    const auto corner = [] (float f) { return std::exp (-2.0f * 3.14159265f * f / (float) sr); };

    struct Case { int mode, expected; float f1, q1, hp, lp; };
    const Case cases[] {
        { 1, 1, 1700.0f, 0.9f, 450.0f, 3800.0f },
        { 2, 2, 1100.0f, 0.6f, 320.0f, 3300.0f },
        { 3, 3, 1500.0f, 0.5f, 220.0f, 4800.0f },
        { 4, 4, 900.0f, 1.2f, 150.0f, 6000.0f },
        { 9, 4, 900.0f, 1.2f, 150.0f, 6000.0f },
        { -1, 4, 900.0f, 1.2f, 150.0f, 6000.0f },   // -1 also marks "not computed yet"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        auto box = preparedBox (sr);
        float l[4] {}, r[4] {};
        box->process (l, r, 4, c.mode, 1.0f);

        EXPECT_EQ (box->currentMode(), c.expected);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (box->highPassCoefficient (ch), corner (c.hp), 1e-6f);
            EXPECT_NEAR (box->lowPassCoefficient (ch), corner (c.lp), 1e-6f);

            BandPass want;
            want.set (c.f1, c.q1, (float) sr);
            EXPECT_FLOAT_EQ (box->bandPass (ch).b0, want.b0);
            EXPECT_FLOAT_EQ (box->bandPass (ch).a1, want.a1);
            EXPECT_FLOAT_EQ (box->bandPass (ch).a2, want.a2);
        }
    }
}

TEST (ToneBox, SwitchingModesEveryBlockRecomputes)
{
    auto box = preparedBox (48000.0);
    auto sig = Stereo { noise (2048, 5u), noise (2048, 6u) };

    for (int block = 0; block < 8; ++block)
    {
        const int mode = block % 2 == 0 ? ToneBox::telephone : ToneBox::megaphone;
        sig.run (*box, mode, 1.0f, block * 256, block * 256 + 256);

        const float corner = mode == ToneBox::telephone ? 3300.0f : 3800.0f;
        EXPECT_EQ (box->currentMode(), mode);
        EXPECT_NEAR (box->lowPassCoefficient (1), std::exp (-2.0f * 3.14159265f * corner / 48000.0f), 1e-6f);
    }

    // A prepare forgets the mode, so the same mode is computed again for a new rate.
    box->prepare (96000.0, 512);
    EXPECT_EQ (box->currentMode(), -1);
    sig.run (*box, ToneBox::megaphone, 1.0f, 0, 256);
    EXPECT_NEAR (box->lowPassCoefficient (0), std::exp (-2.0f * 3.14159265f * 3800.0f / 96000.0f), 1e-6f);
}

TEST (ToneBox, PipeDelays)
{
    struct Case { double sr; float left, right; };
    const Case cases[] {
        { 44100.0, 210.0f, 44100.0f / 223.0f },
        { 48000.0, 48000.0f / 210.0f, 48000.0f / 223.0f },
        { 300.0, 2.0f, 2.0f },                  // held to the line's limits
        { 2000000.0, 8188.0f, 8188.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sr);
        auto box = preparedBox (c.sr);
        auto sig = Stereo { noise (8192, 1u), noise (8192, 2u) };
        sig.run (*box, ToneBox::pipe, 1.0f);

        EXPECT_FLOAT_EQ (box->pipeDelay (0), c.left);
        EXPECT_FLOAT_EQ (box->pipeDelay (1), c.right);

        for (size_t i = 0; i < sig.l.size(); ++i)
            ASSERT_TRUE (std::abs (sig.l[i]) < 2.0f && std::abs (sig.r[i]) < 2.0f) << i;
    }
}

TEST (ToneBox, PipeRingsAtItsDelay)
{
    // White noise through the pipe: the resonant delay shows as the best self-correlation, one
    // loop (the delay plus the low-pass's sample or so) apart, near 210 Hz left and 223 Hz right.
    auto box = preparedBox (44100.0);
    auto sig = Stereo { noise (44100, 11u), noise (44100, 12u) };
    sig.run (*box, ToneBox::pipe, 1.0f);

    EXPECT_NEAR (bestLag (sig.l, 4096, 150, 260), 211, 2);
    EXPECT_NEAR (bestLag (sig.r, 4096, 150, 260), 199, 2);
}

TEST (ToneBox, MegaphoneSaturatesAtExactly055)
{
    constexpr int n = 4800;
    auto box = preparedBox (48000.0);
    auto sig = Stereo { sine (1700.0f, 1.0f, n, 48000.0), sine (1700.0f, 1.0f, n, 48000.0) };
    sig.run (*box, ToneBox::megaphone, 1.0f);

    for (const auto* ch : { &sig.l, &sig.r })
    {
        const auto [lo, hi] = std::minmax_element (ch->begin() + 1000, ch->end());
        EXPECT_EQ (*hi, 0.55f);
        EXPECT_EQ (*lo, -0.55f);
        EXPECT_GT (std::count (ch->begin() + 1000, ch->end(), 0.55f), 100);
    }

    // Half the mix: halfway between the dry sine and the clipped horn.
    auto half = preparedBox (48000.0);
    auto wet = Stereo { sine (1700.0f, 1.0f, n, 48000.0), sine (1700.0f, 1.0f, n, 48000.0) };
    const auto dry = wet.l;
    wet.run (*half, ToneBox::megaphone, 0.5f);

    for (size_t i = 0; i < dry.size(); ++i)
        ASSERT_NEAR (wet.l[i], 0.5f * dry[i] + 0.5f * sig.l[i], 1e-6f) << i;
}

TEST (ToneBox, QuietMixOrOffTouchesNothing)
{
    // A box that sits out the middle block must go on exactly like one that never saw it: no
    // filter, wobble, hiss or pipe state may move.
    struct Case { int mode; int middleMode; float middleMix; };
    const Case cases[] {
        { ToneBox::radio, ToneBox::radio, 0.0005f },
        { ToneBox::pipe, ToneBox::pipe, 0.0005f },
        { ToneBox::megaphone, ToneBox::off, 1.0f },
        { ToneBox::pipe, ToneBox::telephone, std::nanf ("") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto block = [] (std::uint32_t seed) { return Stereo { noise (256, seed), noise (256, seed + 1) }; };
        auto a = preparedBox (48000.0), b = preparedBox (48000.0);

        auto first = block (3u), again = block (3u);
        first.run (*a, c.mode, 1.0f);
        again.run (*b, c.mode, 1.0f);

        auto middle = block (20u);
        const auto untouched = middle;
        middle.run (*a, c.middleMode, c.middleMix);
        EXPECT_EQ (middle.l, untouched.l);
        EXPECT_EQ (middle.r, untouched.r);

        auto third = block (40u), reference = block (40u);
        third.run (*a, c.mode, 1.0f);
        reference.run (*b, c.mode, 1.0f);
        EXPECT_EQ (third.l, reference.l);
        EXPECT_EQ (third.r, reference.r);
        EXPECT_NE (third.l, block (40u).l);   // the mode did run
    }
}

TEST (ToneBox, RadioHissAndWobble)
{
    // The hiss rides on the signal. Silence in, silence out.
    {
        auto box = preparedBox (48000.0);
        auto sig = Stereo { std::vector<float> (4800, 0.0f), std::vector<float> (4800, 0.0f) };
        sig.run (*box, ToneBox::radio, 1.0f);
        EXPECT_TRUE (std::all_of (sig.l.begin(), sig.l.end(), [] (float v) { return v == 0.0f; }));
        EXPECT_TRUE (std::all_of (sig.r.begin(), sig.r.end(), [] (float v) { return v == 0.0f; }));
    }

    // A steady offset at -34 dBFS, which the band limits remove: what remains is the hiss at its
    // full level, different on each side; once the input stops, it fades below -120 dBFS within
    // four seconds.
    {
        auto box = preparedBox (48000.0);
        auto sig = Stereo { std::vector<float> (48000, 0.02f), std::vector<float> (48000, 0.02f) };
        sig.run (*box, ToneBox::radio, 1.0f);

        for (const auto* ch : { &sig.l, &sig.r })
        {
            const auto [lo, hi] = std::minmax_element (ch->begin() + 24000, ch->end());
            EXPECT_GE (*lo, -0.004f);
            EXPECT_LE (*hi, 0.004f);
            EXPECT_GT (*hi - *lo, 0.006f);
        }

        EXPECT_NE (sig.l, sig.r);

        auto after = Stereo { std::vector<float> (4 * 48000, 0.0f), std::vector<float> (4 * 48000, 0.0f) };
        after.run (*box, ToneBox::radio, 1.0f);

        for (const auto* ch : { &after.l, &after.r })
            for (size_t i = ch->size() - 4800; i < ch->size(); ++i)
                ASSERT_LT (std::abs ((*ch)[i]), 1.0e-6f) << i;
    }

    // A loud tone clips flat, so its peaks trace the wobble 0.75 * (0.85 + 0.15 sin): between
    // 0.525 and 0.75, about 10.7 times a second at 48 kHz.
    constexpr int n = 48000;
    auto box = preparedBox (48000.0);
    auto sig = Stereo { sine (1500.0f, 4.0f, n, 48000.0), sine (1500.0f, 4.0f, n, 48000.0) };
    sig.run (*box, ToneBox::radio, 1.0f);

    for (const auto* ch : { &sig.l, &sig.r })
    {
        std::vector<float> env;

        for (int i = 0; i + 32 <= n; i += 32)   // one period of the tone
        {
            float peak = 0.0f;

            for (int j = i; j < i + 32; ++j)
                peak = std::max (peak, std::abs ((*ch)[(size_t) j]));

            env.push_back (peak);
        }

        const auto [lo, hi] = std::minmax_element (env.begin() + 2, env.end());
        EXPECT_NEAR (*hi, 0.75f, 0.006f);
        EXPECT_NEAR (*lo, 0.525f, 0.006f);

        int rises = 0;

        for (size_t k = 1; k < env.size(); ++k)
            rises += env[k - 1] < 0.6375f && env[k] >= 0.6375f;

        EXPECT_GE (rises, 10);
        EXPECT_LE (rises, 11);
    }
}

// The radio's two channels share a wobble and a hiss generator: block by block they would share
// them out by where the blocks end. Every mode gives the same samples at any block size.
TEST (ToneBox, EveryBlockSizeGivesTheSameSamples)
{
    const int modes[] { ToneBox::megaphone, ToneBox::telephone, ToneBox::radio, ToneBox::pipe };

    for (const int mode : modes)
    {
        SCOPED_TRACE (mode);
        const Stereo input { noise (9000, 21u, 0.3f), sine (700.0f, 0.4f, 9000, 48000.0) };

        const auto render = [&] (int blockSize)
        {
            auto box = std::make_unique<ToneBox>();
            box->prepare (48000.0, blockSize);
            auto out = input;

            for (int i = 0; i < (int) out.l.size(); i += blockSize)
            {
                const int n = std::min (blockSize, (int) out.l.size() - i);
                box->process (out.l.data() + i, out.r.data() + i, n, mode, 0.8f);
            }

            return out;
        };

        const auto reference = render (256);

        for (const int blockSize : { 1, 37, 4096 })
        {
            const auto out = render (blockSize);
            EXPECT_TRUE (out.l == reference.l) << blockSize;
            EXPECT_TRUE (out.r == reference.r) << blockSize;
        }
    }
}

TEST (ToneBox, ProcessAllocatesNothing)
{
    auto box = preparedBox (44100.0);
    auto sig = Stereo { noise (4096, 1u), noise (4096, 2u) };
    alloccount::ScopedAllocationCount scope;

    for (int mode : { 1, 2, 3, 4, 0, 7, 3 })
        sig.run (*box, mode, 0.8f);

    EXPECT_EQ (scope.counts().allocations, 0);
}
