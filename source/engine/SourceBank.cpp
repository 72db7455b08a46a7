#include "engine/SourceBank.h"

#include "effects/Noise.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

// Band-limits a unit step at phase 0 (polyBLEP); zero away from the discontinuity.
inline float blep (float p, float dt) noexcept
{
    if (p < dt)
    {
        const float t = p / dt;
        return 2.0f * t - t * t - 1.0f;
    }

    if (p > 1.0f - dt)
    {
        const float t = (p - 1.0f) / dt;
        return t * t + 2.0f * t + 1.0f;
    }

    return 0.0f;
}

inline float wrap (float p) noexcept        { return p >= 1.0f ? p - 1.0f : p; }
inline void advance (float& p, float dt) noexcept { p = wrap (p + dt); }
inline float clampStep (float dt) noexcept  { return dt > 0.0f ? std::min (dt, 0.45f) : 0.0f; }   // NaN freezes too

} // namespace

void SourceBank::reset (float phaseOffset, std::uint32_t noiseSeed) noexcept
{
    for (int k = 0; k < kSlots; ++k)
    {
        for (int j = 0; j < kCores; ++j)
        {
            const double v = (double) phaseOffset + 0.23 * k + 0.137 * j * j;
            phases[k][j] = (float) (v - std::floor (v));
        }
    }

    noiseX = noiseSeed;
}

void SourceBank::render (int type, const float* freqs, const float* amps, int count, float spreadCents,
                         float* out, int numSamples, float sampleRate) noexcept
{
    count = std::clamp (count, 0, kSlots);

    if (type == noise)
    {
        float g = 0.0f;

        for (int k = 0; k < count; ++k)
            g += amps[k];

        const float level = g > 0.0f ? 2.6f * std::sqrt (g) : 0.0f;
        std::uint32_t x = noiseX;

        for (int i = 0; i < numSamples; ++i)
        {
            out[i] += bipolarNoise (x) * level;
        }

        noiseX = x;
        return;
    }

    if (type < buzz || type > pulse)
        type = buzz;

    for (int k = 0; k < count; ++k)
    {
        const float amp = amps[k];

        if (amp < 0.0005f)
            continue;

        const float dt = clampStep (freqs[k] / sampleRate);
        float* ph = phases[k];

        switch (type)
        {
            case square:
            {
                float p = ph[0];
                const float gain = 0.7f * amp;

                for (int i = 0; i < numSamples; ++i)
                {
                    const float q = wrap (p + 0.5f);
                    out[i] += gain * ((p < 0.5f ? 1.0f : -1.0f) + blep (p, dt) - blep (q, dt));
                    advance (p, dt);
                }

                ph[0] = p;
                break;
            }

            case pulse:
            {
                float p = ph[0];
                const float gain = 0.9f * amp;

                for (int i = 0; i < numSamples; ++i)
                {
                    const float q = wrap (p + 0.88f);
                    out[i] += gain * ((p < 0.12f ? 1.0f : -0.14f) + blep (p, dt) - blep (q, dt));
                    advance (p, dt);
                }

                ph[0] = p;
                break;
            }

            case supersaw:
            {
                static constexpr float det[kCores] { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };
                const float cents = 1.2f * (spreadCents > 8.0f ? spreadCents : 8.0f);
                float steps[kCores];

                for (int j = 0; j < kCores; ++j)
                    steps[j] = clampStep (dt * std::exp2 (cents * det[j] / 1200.0f));

                const float gain = 0.38f * amp;

                for (int i = 0; i < numSamples; ++i)
                {
                    float sum = 0.0f;

                    for (int j = 0; j < kCores; ++j)
                    {
                        sum += (2.0f * ph[j] - 1.0f) - blep (ph[j], steps[j]);
                        advance (ph[j], steps[j]);
                    }

                    out[i] += gain * sum;
                }

                break;
            }

            default:
            {
                float p = ph[0];

                for (int i = 0; i < numSamples; ++i)
                {
                    out[i] += amp * ((2.0f * p - 1.0f) - blep (p, dt));
                    advance (p, dt);
                }

                ph[0] = p;
                break;
            }
        }
    }
}

} // namespace morvanta
