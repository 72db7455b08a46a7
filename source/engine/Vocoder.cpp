#include "engine/Vocoder.h"

#include "processor/Params.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{

void Vocoder::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    carriers[0].reset (0.11f, 81u);
    carriers[1].reset (0.53f, 119u);
    sibilanceCoeff = std::exp (-6.2831853f * 4500.0f / newSampleRate);
    sibilanceState = 0.0f;
    lastBands = -1;   // rebuild at the next chunk

    for (int i = 0; i < kMaxBands; ++i)
    {
        analysis[i].reset();
        carrierFilters[0][i].reset();
        carrierFilters[1][i].reset();
    }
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
        const auto centre = (float) (110.0 * std::pow (ratio, i));
        analysis[i].set (centre, q, sampleRate);
        carrierFilters[0][i].set (centre * formantScale, q, sampleRate);
        carrierFilters[1][i].set (centre * formantScale, q, sampleRate);
    }

    makeup = (1.0f + 0.6f * sharp) * 26.0f / std::sqrt ((float) bands);
    lastBands = bands;
    lastFormantScale = formantScale;
    lastSharp = sharp;
}

void Vocoder::process (const float* M, const float* CL, const float* CR, float* outL, float* outR,
                       int n, const Params& p, int sixteenthIndex) noexcept
{
    const int bands = std::clamp (p.bands, kMinBands, kMaxBands);

    // The 16-step band gate: H hits rotating one step per sixteenth, three steps per band.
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

    for (int i = 0; i < bands; ++i)
    {
        BandPass& an = analysis[i];
        BandPass& fl = carrierFilters[0][i];
        BandPass& fr = carrierFilters[1][i];
        float e = envelopes[i];
        float g = gains[i];
        const float target = gate[i];

        for (int s = 0; s < n; ++s)
        {
            if (! p.frys)
            {
                const float a = std::abs (an.process (M[s]));
                e = a + (e - a) * (a > e ? attack : release);
            }

            g += (target - g) * gainCoeff;
            const float w = g * e * makeup;
            outL[s] += fl.process (CL[s]) * w;
            outR[s] += fr.process (CR[s]) * w;
        }

        envelopes[i] = e;
        gains[i] = g;
    }

    if (p.sibilans > 0.001f)
    {
        const float amount = p.sibilans * 0.8f;

        for (int s = 0; s < n; ++s)
        {
            sibilanceState = M[s] + (sibilanceState - M[s]) * sibilanceCoeff;
            const float h = (M[s] - sibilanceState) * amount;
            outL[s] += h;
            outR[s] += h;
        }
    }
}

} // namespace morvanta
