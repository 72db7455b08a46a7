#include "../support/ParamsWith.h"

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
    ParamChanges all { { P::rummix, 0 }, { P::width, 0 }, { P::shimmer, 0 }, { P::tone, 0 } };
    all.insert (all.end(), changes.begin(), changes.end());
    return paramsWith (all);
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
        EXPECT_EQ (chain.chain.latency(), (int) c.latency);
    }

    // Below 20 Hz the blocker removes DC: a constant settles to nothing.
    Chain dc;
    const auto [l, r] = dc.run (std::vector<float> (48000, 0.3f), std::vector<float> (48000, 0.3f), dry());
    EXPECT_LT (std::abs (l.back()), 1e-4f);
}

TEST (MasterChain, EmptyBlockChangesNothing)
{
    Chain chain;
    std::vector<float> x (16, 0.5f), y = x;
    EXPECT_EQ (chain.chain.process (x.data(), y.data(), 0, dry ({ { P::crush, 1 }, { P::drive, 1 } }), 120.0), 0.0f);
    EXPECT_EQ (x, std::vector<float> (16, 0.5f));
    EXPECT_EQ (chain.chain.lastReduction(), 0.0f);
}

TEST (MasterChain, EchoTimeFollowsTheTempo)
{
    // "1/4" is a beat: 0.5 s at 120 BPM, 0.4 s at 150; the limiter adds its look-ahead.
    for (const double bpm : { 120.0, 150.0 })
    {
        Chain chain;
        const auto p = dry ({ { P::ekomix, 1 }, { P::ekofb, 0 }, { P::ekodiv, 3 } });
        chain.run (std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f), p, 512, bpm);   // the time settles
        const auto [l, r] = chain.run (impulseAt (72000, 0), std::vector<float> (72000, 0.0f), p, 512, bpm);
        EXPECT_NEAR ((double) loudest (l, 1000), 48000.0 * 60.0 / bpm + 72.0, 45.0) << bpm;
    }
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

TEST (MasterChain, MeterShowsTheLimiterAfterTheVolume)
{
    std::vector<float> sine (48000);

    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.6f * std::sin (6.2831853f * 220.0f * (float) i / 48000.0f);

    // 0.6 stays under the ceiling at unity volume; 12 dB more is reduced.
    const struct { float vol; float low, high; } cases[] { { 0, 0, 0 }, { 12, 0.6f, 0.8f } };

    for (const auto& c : cases)
    {
        Chain chain;
        const auto [l, r] = chain.run (sine, sine, dry ({ { P::vol, c.vol } }));
        EXPECT_GE (chain.chain.lastReduction(), c.low) << c.vol;
        EXPECT_LE (chain.chain.lastReduction(), c.high) << c.vol;
    }
}

TEST (MasterChain, ClearTailsEmptiesEchoReverbAndGrains)
{
    Chain chain;
    const auto p = dry ({ { P::ekomix, 1 }, { P::ekofb, 0.6f }, { P::rummix, 1 }, { P::korn, 1 } });
    chain.run (impulseAt (24000, 0), impulseAt (24000, 0), p);
    chain.chain.clearTails();

    const auto [l, r] = chain.run (std::vector<float> (24000, 0.0f), std::vector<float> (24000, 0.0f), p);
    float peak = 0.0f;

    for (size_t i = 200; i < l.size(); ++i)
        peak = std::max (peak, std::abs (l[i]));

    EXPECT_LT (peak, 1e-6f);
}
