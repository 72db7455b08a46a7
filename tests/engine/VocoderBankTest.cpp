// The band-parallel vocoder against a plain one built from BandPass filters, band by band, with the
// whole bank rebuilt whenever anything changes: the lanes, the padding of the last group, the
// parked bands, the retuned carriers and the per-chunk follower and gate must not be heard.

#include "../support/ParamsWith.h"

#include "effects/BandPass.h"
#include "effects/BandPassBank.h"
#include "effects/Noise.h"
#include "effects/OnePole.h"
#include "engine/Vocoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace morvanta;

namespace
{

// One band after another, each a BandPass; a band past the band count keeps its state untouched.
struct PlainVocoder
{
    BandPass analysis[Vocoder::kMaxBands], left[Vocoder::kMaxBands], right[Vocoder::kMaxBands];
    float envelopes[Vocoder::kMaxBands] {}, gains[Vocoder::kMaxBands] {};
    OnePole sibilance;
    float makeup = 1.0f, sampleRate = 48000.0f;
    int bands = 4;

    void prepare (float rate)
    {
        sampleRate = rate;
        sibilance.setCutoff (4500.0f, rate);
    }

    void rebuild (int newBands, float formantScale, float sharp)
    {
        bands = newBands;
        const double ratio = std::pow (77.27273, 1.0 / (bands - 1));
        const auto q = (float) ((0.9 + 3.5 * sharp) / (ratio - 1.0 / ratio));

        for (int i = 0; i < bands; ++i)
        {
            const float centre = Vocoder::bandCentre (i, bands);
            analysis[i].set (centre, q, sampleRate);
            left[i].set (centre * formantScale, q, sampleRate);
            right[i].set (centre * formantScale, q, sampleRate);
        }

        makeup = (1.0f + 0.6f * sharp) * 26.0f / std::sqrt ((float) bands);
    }

    void process (const float* m, const float* cl, const float* cr, float* outL, float* outR, int n, const Params& p,
                  int sixteenth)
    {
        float attackMs, releaseMs;
        Vocoder::followerTimesMs (p.react, attackMs, releaseMs);
        const float attack = std::exp (-1.0f / (attackMs * 0.001f * sampleRate));
        const float release = std::exp (-1.0f / (releaseMs * 0.001f * sampleRate));
        const float gainCoeff = 1.0f - std::exp (-1.0f / (0.004f * sampleRate));

        for (int s = 0; s < n; ++s)
        {
            for (int i = 0; i < bands; ++i)
            {
                if (! p.frys)
                {
                    const float a = std::abs (analysis[i].process (m[s]));
                    envelopes[i] = a + (envelopes[i] - a) * (a > envelopes[i] ? attack : release);
                }

                const bool hit = ((sixteenth + 3 * i) * p.bandhits) % 16 < p.bandhits;
                const float gate = p.bandrytm > 0.001f && ! hit ? 1.0f - p.bandrytm : 1.0f;
                gains[i] += (gate - gains[i]) * gainCoeff;
                const float w = gains[i] * envelopes[i] * makeup;
                outL[s] += left[i].process (cl[s]) * w;
                outR[s] += right[i].process (cr[s]) * w;
            }

            if (p.sibilans > 0.001f)
            {
                const float h = sibilance.highPass (m[s]) * (p.sibilans * 0.8f);
                outL[s] += h;
                outR[s] += h;
            }
        }
    }
};

// What one control chunk asks for.
struct Chunk
{
    int bands = 40;
    float formantScale = 1.0f;
    float sharp = 0.5f;
    float react = 15.0f;
    bool frozen = false;
    int sixteenth = 0;
};

struct Case
{
    std::string what;
    std::function<Chunk (int)> chunk;
    ParamChanges params {};
    float sampleRate = 48000.0f;
};

constexpr int chunks = 150;

// Both vocoders over the same gated-noise modulator and noise carriers, in 32-sample chunks that
// the host's blocks sometimes split; returns the worst difference relative to the output's peak.
double worstDifference (const Case& c)
{
    Vocoder fast;
    PlainVocoder plain;
    fast.prepare (c.sampleRate);
    plain.prepare (c.sampleRate);
    Params p = paramsWith (c.params);

    std::uint32_t noise = 777;
    double worst = 0.0, peak = 0.0;
    Chunk last;
    last.bands = -1;

    for (int k = 0; k < chunks; ++k)
    {
        const Chunk now = c.chunk (k);
        float m[32], cl[32], cr[32], fastL[32] {}, fastR[32] {}, plainL[32] {}, plainR[32] {};

        for (int i = 0; i < 32; ++i)
        {
            const bool speaking = (k * 32 + i) / 1500 % 3 != 2;
            m[i] = speaking ? 0.6f * bipolarNoise (noise) : 0.0f;
            cl[i] = 0.5f * bipolarNoise (noise);
            cr[i] = 0.5f * bipolarNoise (noise);
        }

        fast.updateBank (now.bands, now.formantScale, now.sharp);

        if (now.bands != last.bands || now.formantScale != last.formantScale || now.sharp != last.sharp)
            plain.rebuild (now.bands, now.formantScale, now.sharp);

        last = now;
        p.bands = now.bands;
        p.react = now.react;
        p.frys = now.frozen;

        for (int start = 0, piece = 5 + k % 3 * 9; start < 32; start += piece, piece = 32)
        {
            const int n = std::min (piece, 32 - start);
            fast.process (m + start, cl + start, cr + start, fastL + start, fastR + start, n, p, now.sixteenth);
            plain.process (m + start, cl + start, cr + start, plainL + start, plainR + start, n, p, now.sixteenth);
        }

        for (int i = 0; i < 32; ++i)
        {
            worst = std::max ({ worst, (double) std::abs (fastL[i] - plainL[i]), (double) std::abs (fastR[i] - plainR[i]) });
            peak = std::max ({ peak, (double) std::abs (plainL[i]), (double) std::abs (plainR[i]) });
        }
    }

    return peak > 0.01 && std::isfinite (peak) ? worst / peak : std::numeric_limits<double>::infinity();
}

} // namespace

TEST (VocoderBank, MatchesThePlainBandByBandVocoder)
{
    std::vector<Case> cases;

    for (int bands = Vocoder::kMinBands; bands <= Vocoder::kMaxBands; ++bands)
        cases.push_back ({ std::to_string (bands) + " bands", [bands] (int) { Chunk c; c.bands = bands; return c; } });

    const auto mouth = [] (int bands)
    {
        return [bands] (int k)
        {
            Chunk c;
            c.bands = bands;
            c.formantScale = std::exp2 (0.8f * std::sin (0.17f * (float) k));
            return c;
        };
    };

    cases.push_back ({ "mouth LFO, 40 bands", mouth (40) });
    cases.push_back ({ "mouth LFO, 21 bands", mouth (21) });
    cases.push_back ({ "mouth LFO at 44.1 kHz", mouth (40), {}, 44100.0f });
    cases.push_back ({ "mouth LFO at 96 kHz", mouth (33), {}, 96000.0f });
    cases.push_back ({ "carriers pushed past both ends", [] (int k) { Chunk c; c.formantScale = k < 75 ? 4.0f : 0.1f; return c; } });
    cases.push_back ({ "band count falling and rising", [] (int k)
                       {
                           Chunk c;
                           c.bands = k < 40 ? 40 : k < 80 ? 12 : k < 110 ? 40 : 17;
                           return c;
                       } });
    cases.push_back ({ "SKÄRPA and REAKTION moving", [] (int k)
                       {
                           Chunk c;
                           c.sharp = (float) (k / 20) * 0.14f;
                           c.react = 2.0f + (float) (k / 15) * 20.0f;
                           return c;
                       } });
    cases.push_back ({ "frozen, then listening again", [] (int k) { Chunk c; c.frozen = k >= 50 && k < 100; return c; } });
    cases.push_back ({ "band gate rotating", [] (int k) { Chunk c; c.bands = 27; c.sixteenth = k / 6; return c; },
                       { { P::bandrytm, 0.8f }, { P::bandhits, 5 } } });
    cases.push_back ({ "sibilance on", [] (int) { return Chunk(); }, { { P::sibilans, 1.0f } } });

    for (const auto& c : cases)
        EXPECT_LT (worstDifference (c), 1e-5) << c.what;
}

// The carriers' coefficients are computed side by side with their own sine and cosine: they must be
// BandPass::set's, to the rounding of a float, across the whole range and its clamps.
TEST (VocoderBank, BatchCoefficientsAreBandPassCoefficients)
{
    std::vector<float> freqs { 0.0f, -5.0f, 12.0f, 29.99f, 30.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), 1.0e9f };

    for (float f = 20.0f; f < 100000.0f; f *= 1.0137f)
        freqs.push_back (f);

    const auto ulps = [] (float a, float b)
    {
        const double ulp = (double) std::nextafter (std::abs (b), INFINITY) - std::abs (b);
        return std::abs ((double) a - (double) b) / ulp;
    };

    for (const float rate : { 8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        for (const float q : { 0.1f, 0.3f, 0.707f, 4.2f, 19.7f, 40.0f, 90.0f })
        {
            std::vector<float> b0 (freqs.size()), a1 (freqs.size()), a2 (freqs.size());
            setBandPasses (freqs.data(), q, rate, b0.data(), a1.data(), a2.data(), (int) freqs.size());

            for (size_t i = 0; i < freqs.size(); ++i)
            {
                BandPass one;
                one.set (freqs[i], q, rate);
                ASSERT_LE (ulps (b0[i], one.b0), 1.0) << freqs[i] << " Hz, q " << q << ", " << rate << " Hz";
                ASSERT_LE (ulps (a1[i], one.a1), 1.0) << freqs[i] << " Hz, q " << q << ", " << rate << " Hz";
                ASSERT_LE (ulps (a2[i], one.a2), 1.0) << freqs[i] << " Hz, q " << q << ", " << rate << " Hz";
            }
        }
    }
}
