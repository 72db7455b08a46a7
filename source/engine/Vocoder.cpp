#include "engine/Vocoder.h"

#include "effects/Noise.h"
#include "params/Params.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvanta
{

void Vocoder::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    carriers[0].reset (0.11f, 81u);
    carriers[1].reset (0.53f, 119u);
    sibilance.setCutoff (4500.0f, newSampleRate);
    sibilance.reset();
    lastBands = -1;   // rebuild at the next chunk

    analysis.clearState();
    carrierFilters[0].clearState();
    carrierFilters[1].clearState();
}

void Vocoder::FilterBank::set (int band, const BandPass& from) noexcept
{
    b0[band] = from.b0;
    a1[band] = from.a1;
    a2[band] = from.a2;
}

void Vocoder::FilterBank::clearState() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0f);
    std::fill (std::begin (s2), std::end (s2), 0.0f);
}

float Vocoder::bandCentre (int band, int bands) noexcept
{
    const double ratio = std::pow (77.27273, 1.0 / (bands - 1));
    return (float) (110.0 * std::pow (ratio, band));
}

void Vocoder::followerTimesMs (float react, float& attackMs, float& releaseMs) noexcept
{
    attackMs = 0.3f * react > 0.5f ? 0.3f * react : 0.5f;
    releaseMs = react > 2.0f ? react : 2.0f;
}

void Vocoder::updateBank (int bands, float formantScale, float sharp) noexcept
{
    if (bands == lastBands && formantScale == lastFormantScale && sharp == lastSharp)
        return;

    const double ratio = std::pow (77.27273, 1.0 / (bands - 1));
    const auto q = (float) ((0.9 + 3.5 * sharp) / (ratio - 1.0 / ratio));

    for (int i = 0; i < bands; ++i)
    {
        const float centre = bandCentre (i, bands);
        BandPass coefficients;
        coefficients.set (centre, q, sampleRate);
        analysis.set (i, coefficients);
        coefficients.set (centre * formantScale, q, sampleRate);
        carrierFilters[0].set (i, coefficients);
        carrierFilters[1].set (i, coefficients);
    }

    makeup = (1.0f + 0.6f * sharp) * 26.0f / std::sqrt ((float) bands);
    lastBands = bands;
    lastFormantScale = formantScale;
    lastSharp = sharp;
}

void Vocoder::renderCarriers (int source, const float* freqL, const float* freqR, const float* amps, int voices,
                              float spread, float* outL, float* outR, int n) noexcept
{
    carriers[0].render (source, freqL, amps, voices, -spread, outL, n, sampleRate);
    carriers[1].render (source, freqR, amps, voices, spread, outR, n, sampleRate);

    for (int i = 0; i < n; ++i)
    {
        const float w = 0.08f * bipolarNoise (carrierNoise);
        outL[i] += w;
        outR[i] += w;
    }
}

void Vocoder::process (const float* modulator, const float* carrierL, const float* carrierR, float* outL, float* outR,
                       int n, const Params& p, int sixteenthIndex) noexcept
{
    const int bands = std::clamp (p.bands, kMinBands, kMaxBands);

    // The 16-step band gate: BANDHITS hits rotating one step per sixteenth, three steps per band.
    float gate[kMaxBands];

    if (p.bandrytm > 0.001f)
    {
        const int hits = std::clamp (p.bandhits, 0, 16);
        const int s = std::max (sixteenthIndex, 0);

        for (int b = 0; b < kMaxBands; ++b)
            gate[b] = ((s + 3 * b) * hits) % 16 < hits ? 1.0f : 1.0f - p.bandrytm;
    }
    else
    {
        std::fill (gate, gate + kMaxBands, 1.0f);
    }

    float attackMs, releaseMs;
    followerTimesMs (p.react, attackMs, releaseMs);
    const float attack = std::exp (-1.0f / (attackMs * 0.001f * sampleRate));
    const float release = std::exp (-1.0f / (releaseMs * 0.001f * sampleRate));
    const float gainCoeff = 1.0f - std::exp (-1.0f / (0.004f * sampleRate));

    // Sample by sample, every band side by side: y = b0 x + s1; s1 = s2 - a1 y; s2 = -b0 x - a2 y.
    FilterBank& an = analysis;
    FilterBank& fl = carrierFilters[0];
    FilterBank& fr = carrierFilters[1];
    const bool frozen = p.frys;
    const float mk = makeup;

    for (int s = 0; s < n; ++s)
    {
        const float m = modulator[s], cl = carrierL[s], cr = carrierR[s];
        float sumL = 0.0f, sumR = 0.0f;

        for (int i = 0; i < bands; ++i)
        {
            if (! frozen)
            {
                const float y = an.b0[i] * m + an.s1[i];
                an.s1[i] = an.s2[i] - an.a1[i] * y;
                an.s2[i] = -an.b0[i] * m - an.a2[i] * y;
                const float a = std::abs (y);
                const float e = envelopes[i];
                envelopes[i] = a + (e - a) * (a > e ? attack : release);
            }

            gains[i] += (gate[i] - gains[i]) * gainCoeff;
            const float w = gains[i] * envelopes[i] * mk;

            const float yl = fl.b0[i] * cl + fl.s1[i];
            fl.s1[i] = fl.s2[i] - fl.a1[i] * yl;
            fl.s2[i] = -fl.b0[i] * cl - fl.a2[i] * yl;

            const float yr = fr.b0[i] * cr + fr.s1[i];
            fr.s1[i] = fr.s2[i] - fr.a1[i] * yr;
            fr.s2[i] = -fr.b0[i] * cr - fr.a2[i] * yr;

            sumL += yl * w;
            sumR += yr * w;
        }

        outL[s] += sumL;
        outR[s] += sumR;
    }

    if (p.sibilans > 0.001f)
    {
        const float amount = p.sibilans * 0.8f;

        for (int s = 0; s < n; ++s)
        {
            const float h = sibilance.highPass (modulator[s]) * amount;
            outL[s] += h;
            outR[s] += h;
        }
    }
}

} // namespace morvanta
