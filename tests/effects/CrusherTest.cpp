#include "effects/Crusher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

TEST (Crusher, HoldsAndQuantises)
{
    Crusher c;
    c.prepare();

    // The sample index as the signal: each held value tells where it was captured.
    std::vector<float> l (2500), r (2500);

    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = (float) i + 0.3f;

    c.process (l.data(), r.data(), (int) l.size(), 1.0f);

    std::vector<float> captures;

    for (size_t i = 0; i < l.size(); ++i)
    {
        EXPECT_EQ (l[i] * 8.0f, std::round (l[i] * 8.0f)) << i;   // multiples of 1/8

        if (i == 0 || l[i] != l[i - 1])
            captures.push_back (l[i]);
    }

    EXPECT_EQ (l, r);
    EXPECT_FLOAT_EQ (captures[0], 0.25f);   // the first sample is captured at once (0.3 to eighths)
    ASSERT_GT (captures.size(), 90u);

    for (size_t k = 1; k < captures.size(); ++k)
        EXPECT_NEAR (captures[k] - captures[k - 1], 25.0f, 1.0f) << k;
}

TEST (Crusher, HoldCarriesAcrossBlocks)
{
    // Block boundaries do not restart the hold: one long block and many short ones agree.
    Crusher whole, pieces;
    whole.prepare();
    pieces.prepare();
    std::vector<float> a (1000), b (1000);

    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = std::sin (0.01f * (float) i);

    auto c = a, d = b;
    whole.process (a.data(), b.data(), 1000, 0.7f);

    for (int pos = 0; pos < 1000; pos += 7)
        pieces.process (c.data() + pos, d.data() + pos, std::min (7, 1000 - pos), 0.7f);

    EXPECT_EQ (a, c);
}
