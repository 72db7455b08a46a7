#include "effects/RingModulator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvanta;

TEST (RingModulator, MultipliesBySineOfItsFrequency)
{
    // At a quarter of the rate the sine steps through 1, 0, -1, 0 from the first sample on.
    RingModulator ring;
    ring.prepare (48000.0);
    std::vector<float> l (8, 1.0f), r (8, 0.5f);
    ring.process (l.data(), r.data(), 8, 1.0f, 12000.0f);
    const float expected[] { 1.3f, 0.0f, -1.3f, 0.0f };

    for (size_t i = 0; i < l.size(); ++i)
    {
        EXPECT_NEAR (l[i], expected[i % 4], 1e-5f) << i;
        EXPECT_NEAR (r[i], 0.5f * expected[i % 4], 1e-5f) << i;
    }

    // At half the amount, half dry and half modulated.
    std::vector<float> m (4, 1.0f), n (4, 1.0f);
    ring.process (m.data(), n.data(), 4, 0.5f, 12000.0f);
    EXPECT_NEAR (m[0], 0.5f + 0.5f * 1.3f, 1e-5f);
}
