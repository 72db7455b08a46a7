#include "effects/Drive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

TEST (Drive, GainsSmallSignalsAndBoundsLoudOnes)
{
    const struct { float amount, input, low, high; } cases[] {
        { 0.0011f, 0.001f, 1.58f, 1.62f },   // a small signal gains 1.6 at a small amount
        { 1.0f, 0.001f, 4.0f, 4.2f },         // 9 / 3.5 * 1.6 at full drive
    };

    for (const auto& c : cases)
    {
        float l = c.input, r = -c.input;
        Drive::process (&l, &r, 1, c.amount);
        EXPECT_GT (l / c.input, c.low) << c.amount;
        EXPECT_LT (l / c.input, c.high) << c.amount;
        EXPECT_EQ (r, -l);
    }

    // However loud the input, the output stays within the clipper's ceiling times the gains.
    std::vector<float> l { 100.0f, -1.0e6f, 3.0f }, r = l;
    Drive::process (l.data(), r.data(), 3, 1.0f);

    for (float v : l)
        EXPECT_LE (std::abs (v), 1.6f / 3.5f + 1e-6f);
}
