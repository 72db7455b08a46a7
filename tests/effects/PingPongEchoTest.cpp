#include "effects/PingPongEcho.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

namespace
{

struct Echo
{
    PingPongEcho echo;
    float feedback;

    explicit Echo (float fb) : feedback (fb)
    {
        echo.prepare (48000.0);
        run (std::vector<float> (48000, 0.0f));   // the delay time glides to 0.5 s
    }

    // An input on the left only; returns both outputs.
    std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> l)
    {
        std::vector<float> r (l.size(), 0.0f);

        for (size_t pos = 0; pos < l.size(); pos += 512)
        {
            const int n = (int) std::min<size_t> (512, l.size() - pos);
            echo.process (l.data() + pos, r.data() + pos, n, 1.0f, feedback, 0.5f);
        }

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
    EXPECT_NEAR ((double) loudest (l, 1000), 24000.0, 45.0);
    EXPECT_GT (std::abs (l[loudest (l, 1000)]), 0.1f);
    EXPECT_LT (peakFrom (r, 1000), 1e-3f);

    // With feedback the repeats alternate: right at 1.0 s, left again at 1.5 s.
    Echo fb (0.7f);
    const auto [l2, r2] = fb.run (impulse (80000));
    EXPECT_NEAR ((double) loudest (r2, 1000), 48000.0, 40.0);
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
