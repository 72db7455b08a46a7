#include "effects/Grains.h"
#include "effects/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

namespace
{

struct Stage
{
    Grains grains;
    std::uint32_t seed = 3u;

    Stage() { grains.prepare (48000.0); }

    // Runs blocks of noise (or silence at level 0); returns the last block's left channel.
    std::vector<float> run (int blocks, float amount, float level = 0.2f, int block = 512)
    {
        std::vector<float> l ((size_t) block), r ((size_t) block);

        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = level * bipolarNoise (seed);

            grains.process (l.data(), r.data(), block, amount);
        }

        return l;
    }

    bool anyActive() const
    {
        for (int g = 0; g < Grains::kGrains; ++g)
            if (grains.grain (g).active)
                return true;

        return false;
    }
};

float peak (const std::vector<float>& x)
{
    float p = 0.0f;

    for (float v : x)
        p = std::max (p, std::abs (v));

    return p;
}

} // namespace

TEST (Grains, ReplayThePastOverSilence)
{
    Stage s;
    s.run (40, 1.0f);                                 // half a second of noise fills the buffer
    ASSERT_TRUE (s.anyActive());
    EXPECT_GT (peak (s.run (10, 1.0f, 0.0f)), 0.01f);   // silence in, grains of the noise out

    // Cleared, the same silence stays silent: no grain plays and the buffer holds nothing.
    s.grains.clearTails();
    EXPECT_FALSE (s.anyActive());
    EXPECT_EQ (peak (s.run (100, 1.0f, 0.0f)), 0.0f);
}

TEST (Grains, RunOneMoreBlockAfterTurningOff)
{
    Stage s;
    s.run (40, 0.5f);
    ASSERT_TRUE (s.anyActive());

    // The first block at 0 runs the stage: the signal passes unchanged while the buffer fills and
    // the running grains play on.
    const int write = s.grains.writeIndex();
    int playing = 0;

    while (! s.grains.grain (playing).active)
        ++playing;

    const float age = s.grains.grain (playing).age;
    std::vector<float> l (64), r (64);

    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = 0.2f * bipolarNoise (s.seed);

    const auto in = l;
    s.grains.process (l.data(), r.data(), 64, 0.0f);
    EXPECT_EQ (l, in);
    EXPECT_EQ (s.grains.writeIndex(), (write + 64) % s.grains.bufferLength());
    EXPECT_TRUE (! s.grains.grain (playing).active || s.grains.grain (playing).age == age + 64.0f);

    // The next is skipped: nothing moves.
    s.run (1, 0.0f);
    EXPECT_EQ (s.grains.writeIndex(), (write + 64) % s.grains.bufferLength());
}
