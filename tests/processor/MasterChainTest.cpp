#include "../support/EngineFixture.h"

#include "engine/Hash.h"
#include "processor/MasterChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

namespace
{

// Every level off: only the DC blocker, volume and limiter remain.
Params dry (std::initializer_list<std::pair<P, float>> changes = {})
{
    std::vector<std::pair<P, float>> all { { P::rummix, 0 }, { P::width, 0 }, { P::shimmer, 0 }, { P::tone, 0 } };
    all.insert (all.end(), changes.begin(), changes.end());
    float values[kNumParams];

    for (int i = 0; i < kNumParams; ++i)
        values[i] = paramDefs()[i].defaultValue;

    for (const auto& [p, v] : all)
        values[(int) p] = v;

    return makeParams (values);
}

struct Chain
{
    MasterChain chain;
    double rate;

    explicit Chain (double sr = 48000.0, int block = 512) : rate (sr) { chain.prepare (sr, block); }

    // Runs a whole signal through in blocks; returns both channels.
    std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> l, std::vector<float> r, const Params& p,
                                                           int block = 512, double bpm = 120.0)
    {
        for (size_t pos = 0; pos < l.size(); pos += (size_t) block)
        {
            const int n = (int) std::min<size_t> ((size_t) block, l.size() - pos);
            chain.process (l.data() + pos, r.data() + pos, n, p, bpm);
        }

        return { l, r };
    }
};

std::vector<float> impulseAt (size_t length, size_t at, float level = 0.5f)
{
    std::vector<float> x (length, 0.0f);
    x[at] = level;
    return x;
}

size_t loudest (const std::vector<float>& x, size_t from = 0)
{
    size_t best = from;

    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;

    return best;
}

} // namespace

TEST (MasterChain, PlainDelayIsTheLookAhead)
{
    const struct { double rate; size_t latency; } cases[] { { 44100, 66 }, { 48000, 72 } };

    for (const auto& c : cases)
    {
        Chain chain (c.rate);
        const auto [l, r] = chain.run (impulseAt (4096, 100), impulseAt (4096, 100), dry());
        EXPECT_EQ (loudest (l), 100 + c.latency) << c.rate;
        EXPECT_NEAR (l[100 + c.latency], 0.5f, 0.01f);
        EXPECT_EQ (chain.chain.lookahead, (int) c.latency);
    }

    // Below 20 Hz the blocker removes DC: a constant settles to nothing.
    Chain dc;
    const auto [l, r] = dc.run (std::vector<float> (48000, 0.3f), std::vector<float> (48000, 0.3f), dry());
    EXPECT_LT (std::abs (l.back()), 1e-4f);
}

TEST (MasterChain, DriveGainForSmallSignals)
{
    Chain chain;
    const auto [l, r] = chain.run (impulseAt (2048, 10, 0.001f), impulseAt (2048, 10, 0.001f), dry ({ { P::drive, 0.0011f } }));
    EXPECT_NEAR (l[10 + 72] / 0.001f, 1.6f, 0.02f);
}

TEST (MasterChain, CrushHoldsAndQuantises)
{
    MasterChain c;
    c.prepare (48000.0, 4096);

    // The sample index as the signal: each held value tells where it was captured.
    std::vector<float> l (2500), r (2500);

    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = (float) i + 0.3f;

    c.crush (l.data(), r.data(), (int) l.size(), 1.0f);

    std::vector<float> captures;

    for (size_t i = 0; i < l.size(); ++i)
    {
        EXPECT_EQ (l[i] * 8.0f, std::round (l[i] * 8.0f)) << i;   // multiples of 1/8

        if (i == 0 || l[i] != l[i - 1])
            captures.push_back (l[i]);
    }

    EXPECT_FLOAT_EQ (captures[0], 0.25f);   // the first sample is captured at once (0.3 to eighths)
    ASSERT_GT (captures.size(), 90u);

    for (size_t k = 1; k < captures.size(); ++k)
        EXPECT_NEAR (captures[k] - captures[k - 1], 25.0f, 1.0f) << k;

    // An empty block changes nothing.
    Chain chain;
    std::vector<float> x (16, 0.5f), y = x;
    EXPECT_EQ (chain.chain.process (x.data(), y.data(), 0, dry ({ { P::crush, 1 } }), 120.0), 0.0f);
    EXPECT_EQ (x, std::vector<float> (16, 0.5f));
}

TEST (MasterChain, EchoPingPongsInTime)
{
    Chain chain;
    const auto p = dry ({ { P::ekomix, 1 }, { P::ekofb, 0 }, { P::ekodiv, 3 } });   // "1/4": 0.5 s at 120 BPM
    chain.run (std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f), p);   // the time settles

    const auto [l, r] = chain.run (impulseAt (72000, 0), std::vector<float> (72000, 0.0f), p);
    const size_t echo = 24000 + 72;
    EXPECT_NEAR ((double) loudest (l, 1000), (double) echo, 45.0);   // the tape wobble moves it by < 1 ms
    EXPECT_GT (std::abs (l[loudest (l, 1000)]), 0.1f);

    float rightPeak = 0.0f;

    for (size_t i = 1000; i < r.size(); ++i)
        rightPeak = std::max (rightPeak, std::abs (r[i]));

    EXPECT_LT (rightPeak, 1e-3f);   // no feedback: one echo, on the left only

    // With feedback the repeats alternate: right at 1.0 s, left again at 1.5 s.
    Chain fb;
    const auto q = dry ({ { P::ekomix, 1 }, { P::ekofb, 0.7f }, { P::ekodiv, 3 } });
    fb.run (std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f), q);
    const auto [l2, r2] = fb.run (impulseAt (80000, 0), std::vector<float> (80000, 0.0f), q);
    EXPECT_NEAR ((double) loudest (r2, 1000), 48000.0 + 72.0, 40.0);
    EXPECT_NEAR ((double) loudest (l2, 36000), 72000.0 + 72.0, 60.0);
}

TEST (MasterChain, PlateAloneDoesNothing)
{
    Chain with, without;
    const auto x = impulseAt (9600, 50);
    const auto a = with.run (x, x, dry ({ { P::plat, 1 } })).first;
    const auto b = without.run (x, x, dry()).first;
    EXPECT_EQ (a, b);

    // With the room on, the plate rings.
    Chain room, roomPlate;
    const auto c = room.run (x, x, dry ({ { P::rummix, 0.5f } })).first;
    const auto d = roomPlate.run (x, x, dry ({ { P::rummix, 0.5f }, { P::plat, 1 } })).first;
    EXPECT_NE (c, d);
}

TEST (MasterChain, GrainsRunOneMoreBlockAfterTurningOff)
{
    Chain chain;
    std::vector<float> noise (512);
    juce::Random rnd (3);

    for (int b = 0; b < 40; ++b)
    {
        for (auto& v : noise)
            v = rnd.nextFloat() * 0.4f - 0.2f;

        auto l = noise, r = noise;
        chain.chain.process (l.data(), r.data(), 512, dry ({ { P::korn, 0.5f } }), 120.0);
    }

    const int writeBefore = chain.chain.grainWrite;
    float agesBefore = 0.0f;
    bool anyActive = false;

    for (const auto& g : chain.chain.grains)
    {
        anyActive |= g.active;
        agesBefore += g.active ? g.age : 0.0f;
    }

    ASSERT_TRUE (anyActive);

    // The stage itself at KORN 0: running grains age and the buffers fill, the signal passes.
    {
        MasterChain& c = chain.chain;
        auto l = noise, r = noise;
        const auto grainsBefore = c.grains[0];
        c.runGrains (l.data(), r.data(), 16, 0.0f);
        EXPECT_EQ (l, noise);
        EXPECT_EQ (c.grainWrite, (writeBefore + 16) % c.grainLength);
        EXPECT_TRUE (! grainsBefore.active || c.grains[0].age > grainsBefore.age || ! c.grains[0].active);
    }

    // Through the chain: the first block with KORN off still runs the stage, the next skips it.
    auto l = noise, r = noise;
    const int write = chain.chain.grainWrite;
    chain.chain.process (l.data(), r.data(), 512, dry ({ { P::korn, 0 } }), 120.0);
    EXPECT_EQ (chain.chain.grainWrite, (write + 512) % chain.chain.grainLength);
    EXPECT_FALSE (chain.chain.grainsWereOn);

    chain.chain.process (l.data(), r.data(), 512, dry ({ { P::korn, 0 } }), 120.0);
    EXPECT_EQ (chain.chain.grainWrite, (write + 512) % chain.chain.grainLength);
    juce::ignoreUnused (agesBefore);
}

TEST (MasterChain, LimiterHoldsTheCeiling)
{
    Chain chain;
    std::vector<float> sine (48000);

    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 2.0f * std::sin (6.2831853f * 220.0f * (float) i / 48000.0f);

    const auto [l, r] = chain.run (sine, sine, dry());
    float peak = 0.0f, late = 0.0f;

    for (size_t i = 0; i < l.size(); ++i)
    {
        peak = std::max (peak, std::abs (l[i]));

        if (i > 24000)
            late = std::max (late, std::abs (l[i]));
    }

    EXPECT_LE (peak, 0.98f);
    EXPECT_NEAR (late, 0.71f, 0.03f);
    EXPECT_GT (chain.chain.lastReduction, 0.6f);

    // Garbage in does not poison the limiter.
    std::vector<float> bad (512, std::numeric_limits<float>::quiet_NaN());
    chain.run (bad, bad, dry());
    const auto [l2, r2] = chain.run (sine, sine, dry());

    for (float v : l2)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 0.98f);
}

TEST (MasterChain, ClearTailsEmptiesEchoAndReverb)
{
    Chain chain;
    const auto p = dry ({ { P::ekomix, 1 }, { P::ekofb, 0.6f }, { P::rummix, 1 } });
    chain.run (impulseAt (24000, 0), impulseAt (24000, 0), p);
    chain.chain.clearTails();

    const auto [l, r] = chain.run (std::vector<float> (24000, 0.0f), std::vector<float> (24000, 0.0f), p);
    float peak = 0.0f;

    for (size_t i = 200; i < l.size(); ++i)
        peak = std::max (peak, std::abs (l[i]));

    EXPECT_LT (peak, 1e-6f);
}

// The limiter as a plain per-sample loop. A block that neither reaches the threshold nor finds the
// gain reduced takes a shortcut in the chain; its output must still be these very samples.
namespace
{

struct ReferenceLimiter
{
    int lookahead;
    std::vector<float> lineL, lineR;
    int write = 0;
    float env = 0.0f, gain = 1.0f, attack, release;

    explicit ReferenceLimiter (double sr)
        : lookahead (MasterChain::lookaheadFor (sr)), lineL ((size_t) lookahead + 1), lineR ((size_t) lookahead + 1),
          attack (std::exp (-1.0f / ((float) sr * 0.0012f))), release (std::exp (-1.0f / ((float) sr * 0.16f)))
    {
    }

    static float shape (float y)
    {
        const float a = std::abs (y);
        return a > 0.8f ? std::copysign (0.8f + 0.18f * std::tanh ((a - 0.8f) / 0.18f), y) : y;
    }

    // Returns the block's largest gain reduction.
    float run (float* l, float* r, int n, float volume)
    {
        float reduction = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            float xl = l[i] * volume, xr = r[i] * volume;
            xl = std::abs (xl) < 1.0e30f ? xl : 0.0f;
            xr = std::abs (xr) < 1.0e30f ? xr : 0.0f;
            const float peak = std::max (std::abs (xl), std::abs (xr));
            env = peak > env ? peak : env * release + peak * (1.0f - release);
            const float target = env > 0.71f ? 0.71f / env : 1.0f;
            gain = target + (gain - target) * (gain > target ? attack : release);
            lineL[(size_t) write] = xl;
            lineR[(size_t) write] = xr;
            const int read = (write - lookahead + lookahead + 1) % (lookahead + 1);
            write = (write + 1) % (lookahead + 1);
            l[i] = shape (lineL[(size_t) read] * gain);
            r[i] = shape (lineR[(size_t) read] * gain);
            reduction = std::max (reduction, 1.0f - gain);
        }

        return reduction;
    }
};

} // namespace

TEST (MasterChain, LimiterShortcutGivesTheSameSamples)
{
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sr);
        MasterChain chain;
        chain.prepare (sr, 512);
        ReferenceLimiter reference (sr);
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

            auto rl = l, rr = r;
            const float reduction = chain.limit (l.data(), r.data(), n, volume);
            const float expected = reference.run (rl.data(), rr.data(), n, volume);
            shortcuts += chain.limiterWrite == 0 && n > 0;   // where the shortcut leaves the line

            ASSERT_TRUE (l == rl && r == rr) << "round " << round << ", " << n << " samples";
            ASSERT_EQ (chain.limiterGain, reference.gain);
            ASSERT_EQ (reduction, expected);
        }

        EXPECT_GT (shortcuts, 300);   // the shortcut was really taken
    }
}
