#include "../support/EngineFixture.h"

#include "effects/Noise.h"
#include "engine/Vocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

namespace
{

constexpr float sr = 48000.0f;

// Runs the vocoder over a modulator and steady carriers in 32-sample chunks; returns the output
// energy of the second half.
double run (Vocoder& v, const Params& p, const std::vector<float>& modulator, float carrierLevel = 0.5f)
{
    std::vector<float> out (modulator.size(), 0.0f), outR (modulator.size(), 0.0f);
    std::uint32_t noise = 99;
    double energy = 0.0;

    for (size_t pos = 0; pos < modulator.size(); pos += 32)
    {
        const int n = (int) std::min<size_t> (32, modulator.size() - pos);
        float cl[32], cr[32];

        for (int i = 0; i < n; ++i)
            cl[i] = cr[i] = carrierLevel * bipolarNoise (noise);

        v.updateBank (std::clamp (p.bands, 4, 40), 1.0f, p.sharp);
        v.process (modulator.data() + pos, cl, cr, out.data() + pos, outR.data() + pos, n, p, 0);
    }

    for (size_t i = out.size() / 2; i < out.size(); ++i)
        energy += (double) out[i] * out[i];

    return energy;
}

std::vector<float> noiseSignal (size_t n, float level)
{
    std::vector<float> x (n);
    std::uint32_t s = 12345;

    for (auto& v : x)
        v = level * bipolarNoise (s);

    return x;
}

} // namespace

TEST (Vocoder, BandsSpanTheirRangeInLogSteps)
{
    for (const int bands : { 6, 40 })
    {
        const double ratio = std::pow (77.27273, 1.0 / (bands - 1));
        EXPECT_NEAR (Vocoder::bandCentre (0, bands), 110.0f, 1e-3f);
        EXPECT_NEAR (Vocoder::bandCentre (bands - 1, bands), 8500.0f, 0.05f);

        for (int i = 1; i < bands; ++i)
            EXPECT_NEAR (Vocoder::bandCentre (i, bands) / Vocoder::bandCentre (i - 1, bands), ratio, 1e-5) << bands;
    }
}

TEST (Vocoder, FollowerFloors)
{
    const struct { float react, attack, release; } cases[] { { 1, 0.5f, 2 }, { 2, 0.6f, 2 }, { 100, 30, 100 }, { 15, 4.5f, 15 } };

    for (const auto& c : cases)
    {
        float attack, release;
        Vocoder::followerTimesMs (c.react, attack, release);
        EXPECT_FLOAT_EQ (attack, c.attack) << c.react;
        EXPECT_FLOAT_EQ (release, c.release) << c.react;
    }
}

// The band gate against the ungated vocoder, and the sibilance that bypasses it: a closed gate is
// exact silence unless the sibilance passes the hiss around it.
TEST (Vocoder, BandGateAndSibilance)
{
    enum Heard { silent, asUngated, audible };
    const struct { const char* what; ParamChanges changes; Heard heard; } cases[] {
        { "every band open",           { { P::bandrytm, 1 }, { P::bandhits, 16 }, { P::sibilans, 0 } }, asUngated },
        { "every band closed",         { { P::bandrytm, 1 }, { P::bandhits, 0 }, { P::sibilans, 0 } },  silent },
        { "closed, sibilance passing", { { P::bandrytm, 1 }, { P::bandhits, 0 }, { P::sibilans, 1 } },  audible },
    };

    const auto x = noiseSignal (9600, 0.5f);
    Vocoder reference;
    reference.prepare (sr);
    const double ungated = run (reference, paramsWith ({ { P::sibilans, 0 } }), x);
    ASSERT_GT (ungated, 1.0);

    for (const auto& c : cases)
    {
        Vocoder v;
        v.prepare (sr);
        const double energy = run (v, paramsWith (c.changes), x);

        switch (c.heard)
        {
            case silent:    EXPECT_EQ (energy, 0.0) << c.what; break;
            case asUngated: EXPECT_NEAR (energy, ungated, ungated * 1e-3) << c.what; break;
            case audible:   EXPECT_GT (energy, 1.0) << c.what; break;
        }
    }
}

TEST (Vocoder, FreezeHoldsTheEnvelopes)
{
    Vocoder v;
    v.prepare (sr);
    run (v, paramsWith ({}), noiseSignal (4800, 0.5f));
    const std::vector<float> before (v.getEnvelopes(), v.getEnvelopes() + 20);

    const double frozen = run (v, paramsWith ({ { P::frys, 1 } }), std::vector<float> (4800, 0.0f));
    EXPECT_EQ (std::vector<float> (v.getEnvelopes(), v.getEnvelopes() + 20), before);
    EXPECT_GT (frozen, 1.0);   // the carriers keep sounding through the held spectrum
}

TEST (Vocoder, QuietInputSilencesTheCarriers)
{
    PhraseBuilder words;
    words.syllable ({ ph::m, ph::a });
    Engine e;
    e.prepare (48000.0);
    e.setPhrase (words.phrase.get());
    const auto p = paramsWith ({ { P::route, 1 }, { P::input, 1 }, { P::sibilans, 0 } });
    e.triggerSyllable (0, 0.5f, p, 57.0f, 0.0f, false, 0);

    std::vector<float> in (4800, 0.001f), left (4800, 0.0f), right (4800, 0.0f);
    e.renderSpan (left.data(), right.data(), in.data(), 0, 4800, p);

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (left[i], 0.0f) << i;

    // The text voice speaks through the vocoder when no input drives it.
    const auto text = paramsWith ({ { P::route, 1 } });
    e.renderSpan (left.data(), right.data(), nullptr, 0, 4800, text);
    double energy = 0.0;

    for (float v : left)
        energy += v * v;

    EXPECT_GT (energy, 1e-3);
}
