#include "effects/LookAheadLimiter.h"
#include "effects/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace morvanta;

TEST (LookAheadLimiter, HoldsTheCeilingAndSurvivesGarbage)
{
    LookAheadLimiter limiter;
    limiter.prepare (48000.0, 512);
    std::vector<float> sine (48000);

    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 2.0f * std::sin (6.2831853f * 220.0f * (float) i / 48000.0f);

    const auto run = [&limiter] (std::vector<float> l, std::vector<float> r, float& reduction)
    {
        reduction = 0.0f;

        for (size_t pos = 0; pos < l.size(); pos += 512)
        {
            const int n = (int) std::min<size_t> (512, l.size() - pos);
            reduction = limiter.process (l.data() + pos, r.data() + pos, n, 1.0f);
        }

        return l;
    };

    float reduction = 0.0f;
    const auto l = run (sine, sine, reduction);
    float peak = 0.0f, late = 0.0f;

    for (size_t i = 0; i < l.size(); ++i)
    {
        peak = std::max (peak, std::abs (l[i]));

        if (i > 24000)
            late = std::max (late, std::abs (l[i]));
    }

    EXPECT_LE (peak, 0.98f);
    EXPECT_NEAR (late, LookAheadLimiter::kThreshold, 0.03f);
    EXPECT_GT (reduction, 0.6f);

    // Non-finite input does not poison the envelope: the next loud signal is limited as before.
    std::vector<float> bad (512, std::numeric_limits<float>::quiet_NaN());
    run (bad, bad, reduction);

    for (float v : run (sine, sine, reduction))
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 0.98f);
}

TEST (LookAheadLimiter, DelaysByTheLookAhead)
{
    const struct { double rate; int lookahead; } cases[] { { 44100, 66 }, { 48000, 72 }, { 96000, 144 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (LookAheadLimiter::lookaheadFor (c.rate), c.lookahead);
        LookAheadLimiter limiter;
        limiter.prepare (c.rate, 256);
        std::vector<float> l (256, 0.0f), r (256, 0.0f);
        l[10] = r[10] = 0.25f;
        limiter.process (l.data(), r.data(), 256, 2.0f);
        EXPECT_EQ (l[(size_t) (10 + c.lookahead)], 0.5f) << c.rate;   // scaled by the volume, untouched
        EXPECT_EQ (limiter.lookahead(), c.lookahead);
    }
}

// A block that neither reaches the threshold nor finds the gain reduced may take the shortcut; its
// output must still be the samples of the general path, at every rate and block length.
TEST (LookAheadLimiter, ShortcutGivesTheSamplesOfTheGeneralPath)
{
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sr);
        LookAheadLimiter fast, general;
        fast.prepare (sr, 512);
        general.prepare (sr, 512);
        const float volume = 1.3f;
        std::uint32_t seed = 17u;
        // Quiet stretches, loud bursts that push the gain down, a long recovery back to exactly 1,
        // a non-finite sample, and blocks of every awkward length.
        const float levels[] { 0.2f, 0.3f, 0.9f, 0.1f, 0.0f, 0.5f, 0.05f, 2.0f, 0.4f };
        const int sizes[] { 512, 1, 37, 0, 333, 72, 73, 512, 5 };
        int shortcuts = 0;

        for (int round = 0; round < 1500; ++round)
        {
            const int n = sizes[round % 9];
            const float level = round > 300 ? 0.3f : levels[(round / 7) % 9];
            std::vector<float> l ((size_t) n), r ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = level * bipolarNoise (seed);
                r[(size_t) i] = level * bipolarNoise (seed);
            }

            if (round == 150 && n > 0)
                l[0] = std::numeric_limits<float>::infinity();

            auto gl = l, gr = r;
            float reduction = fast.processSteady (l.data(), r.data(), n, volume);

            if (reduction >= 0.0f)
                ++shortcuts;
            else
                reduction = fast.processEachSample (l.data(), r.data(), n, volume);

            const float expected = general.processEachSample (gl.data(), gr.data(), n, volume);

            ASSERT_TRUE (l == gl && r == gr) << "round " << round << ", " << n << " samples";
            ASSERT_EQ (fast.gain(), general.gain());
            ASSERT_EQ (reduction, expected);
        }

        EXPECT_GT (shortcuts, 300);   // the shortcut was really taken

        // process chooses between the two the same way.
        LookAheadLimiter chosen;
        chosen.prepare (sr, 512);
        std::vector<float> a (512, 0.1f), b = a, c = a, d = a;
        general.prepare (sr, 512);
        chosen.process (a.data(), b.data(), 512, volume);
        general.processEachSample (c.data(), d.data(), 512, volume);
        EXPECT_EQ (a, c);
    }
}

TEST (LookAheadLimiter, ShortcutRefusesBlocksThatCouldChangeTheGain)
{
    LookAheadLimiter limiter;
    limiter.prepare (48000.0, 64);
    std::vector<float> loud (64, 0.8f), quiet (64, 0.1f), huge (200, 0.1f);
    auto l = loud, r = loud;
    EXPECT_LT (limiter.processSteady (l.data(), r.data(), 64, 1.0f), 0.0f);   // above the threshold
    EXPECT_EQ (l, loud);                                                      // and left alone

    limiter.processEachSample (l.data(), r.data(), 64, 1.0f);   // the gain falls
    l = r = quiet;
    EXPECT_LT (limiter.processSteady (l.data(), r.data(), 64, 1.0f), 0.0f);   // still recovering
    EXPECT_EQ (l, quiet);

    LookAheadLimiter fresh;
    fresh.prepare (48000.0, 64);
    l = r = huge;
    EXPECT_LT (fresh.processSteady (l.data(), r.data(), 200, 1.0f), 0.0f);    // longer than prepared
    l = r = quiet;
    EXPECT_EQ (fresh.processSteady (l.data(), r.data(), 64, 1.0f), 0.0f);
}
