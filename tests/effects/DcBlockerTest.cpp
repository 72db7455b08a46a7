#include "effects/DcBlocker.h"
#include "effects/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

TEST (DcBlocker, SettlesAConstantToNothing)
{
    DcBlocker dc;
    dc.prepare (48000.0);
    std::vector<float> l (48000, 0.3f), r (48000, -0.3f);

    for (size_t pos = 0; pos < l.size(); pos += 500)
        dc.process (l.data() + pos, r.data() + pos, 500);

    EXPECT_NEAR (l[0], 0.3f * std::exp (-6.2831853f * 20.0f / 48000.0f), 1e-6f);   // passes the step
    EXPECT_LT (std::abs (l.back()), 1e-4f);
    EXPECT_LT (std::abs (r.back()), 1e-4f);
}

// A silent channel through a settled blocker is skipped; the result must be what computing it
// would give, whichever channel is silent and wherever its silence ends within a block.
TEST (DcBlocker, SkippingSilenceChangesNoSample)
{
    const struct { int silentChannel; int silentFrom, silentTo; } cases[] {
        { 0, 0, 4000 }, { 1, 0, 4000 }, { 0, 0, 1050 }, { 1, 0, 1700 }, { 2, 0, 0 },
    };

    for (const auto& c : cases)
    {
        std::vector<float> x[2] { std::vector<float> (4000), std::vector<float> (4000) };
        std::uint32_t seed = 9u;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4000; ++i)
                x[ch][(size_t) i] = (ch == c.silentChannel && i >= c.silentFrom && i < c.silentTo) ? 0.0f
                                                                                                   : 0.5f * bipolarNoise (seed);

        DcBlocker blocker;
        blocker.prepare (44100.0);
        auto l = x[0], r = x[1];

        for (int pos = 0; pos < 4000; pos += 100)
            blocker.process (l.data() + pos, r.data() + pos, 100);

        // The reference: each channel's recurrence on its own, without skipping.
        const float a = OnePole::coefficientFor (20.0f, 44100.0f), b = 1.0f - a;

        for (int ch = 0; ch < 2; ++ch)
        {
            float s = 0.0f;

            for (auto& v : x[ch])
            {
                s = a * s + b * v;
                v -= s;
            }
        }

        EXPECT_EQ (l, x[0]) << c.silentChannel << " " << c.silentFrom;
        EXPECT_EQ (r, x[1]) << c.silentChannel << " " << c.silentFrom;
    }
}
