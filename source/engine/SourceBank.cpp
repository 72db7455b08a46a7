#include "engine/SourceBank.h"

#include "effects/Noise.h"
#include "effects/VectorLanes.h"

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
            phases[j][k] = (float) (v - std::floor (v));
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

    if (type == supersaw)
    {
        renderSupersaw (freqs, amps, count, spreadCents, out, numSamples, sampleRate);
        return;
    }

    for (int k = 0; k < count; ++k)
    {
        const float amp = amps[k];

        if (amp < 0.0005f)
            continue;

        const float dt = clampStep (freqs[k] / sampleRate);
        float& phase0 = phases[0][k];

        switch (type)
        {
            case square:
            {
                float p = phase0;
                const float gain = 0.7f * amp;

                for (int i = 0; i < numSamples; ++i)
                {
                    const float q = wrap (p + 0.5f);
                    out[i] += gain * ((p < 0.5f ? 1.0f : -1.0f) + blep (p, dt) - blep (q, dt));
                    advance (p, dt);
                }

                phase0 = p;
                break;
            }

            case pulse:
            {
                float p = phase0;
                const float gain = 0.9f * amp;

                for (int i = 0; i < numSamples; ++i)
                {
                    const float q = wrap (p + 0.88f);
                    out[i] += gain * ((p < 0.12f ? 1.0f : -0.14f) + blep (p, dt) - blep (q, dt));
                    advance (p, dt);
                }

                phase0 = p;
                break;
            }

            default:
            {
                float p = phase0;

                for (int i = 0; i < numSamples; ++i)
                {
                    out[i] += amp * ((2.0f * p - 1.0f) - blep (p, dt));
                    advance (p, dt);
                }

                phase0 = p;
                break;
            }
        }
    }
}

// Every slot's five saws in vector lanes, one lane per slot: each lane rounds exactly as the
// slot's own scalar loop would, and the slots still add into out in slot order.
void SourceBank::renderSupersaw (const float* freqs, const float* amps, int count, float spreadCents, float* out,
                                 int numSamples, float sampleRate) noexcept
{
    static constexpr float det[kCores] { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };

    const float cents = 1.2f * (spreadCents > 8.0f ? spreadCents : 8.0f);

    if (cents != detuneCents)
    {
        detuneCents = cents;

        for (int j = 0; j < kCores; ++j)
            detuneRatio[j] = std::exp2 (cents * det[j] / 1200.0f);
    }

    int order[kSlots];
    int active = 0;
    Floats4 steps[kCores] {}, upper[kCores], gain {}, ph[kCores];

    for (int k = 0; k < count; ++k)
    {
        if (amps[k] < 0.0005f)
            continue;

        order[active++] = k;
        const float dt = clampStep (freqs[k] / sampleRate);
        gain[k] = 0.38f * amps[k];

        for (int j = 0; j < kCores; ++j)
            steps[j][k] = clampStep (dt * detuneRatio[j]);
    }

    if (active == 0)
        return;

    for (int j = 0; j < kCores; ++j)
    {
        upper[j] = 1.0f - steps[j];
        loadLanes (phases[j], ph[j]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        Ints4 below[kCores], above[kCores], nearAny {};

        for (int j = 0; j < kCores; ++j)
        {
            below[j] = ph[j] < steps[j];
            above[j] = ph[j] > upper[j];
            nearAny |= below[j] | above[j];
        }

        Floats4 sum {};

        // Only near a wrap does a saw need its step: the rest subtract nothing.
        if (anyLane (nearAny))
        {
            for (int j = 0; j < kCores; ++j)
            {
                const Floats4 p = ph[j];
                const Floats4 t = p / steps[j], u = (p - 1.0f) / steps[j];
                const Floats4 rising = 2.0f * t - t * t - 1.0f, falling = u * u + 2.0f * u + 1.0f;
                sum = sum + ((2.0f * p - 1.0f) - (below[j] ? rising : (above[j] ? falling : Floats4 {})));
            }
        }
        else
        {
            for (int j = 0; j < kCores; ++j)
                sum = sum + (2.0f * ph[j] - 1.0f);
        }

        for (int j = 0; j < kCores; ++j)
        {
            const Floats4 q = ph[j] + steps[j];
            ph[j] = q >= 1.0f ? q - 1.0f : q;
        }

        const Floats4 scaled = gain * sum;
        float o = out[i];

        for (int a = 0; a < active; ++a)
            o += scaled[order[a]];

        out[i] = o;
    }

    // Quiet slots keep their phases.
    for (int a = 0; a < active; ++a)
        for (int j = 0; j < kCores; ++j)
            phases[j][order[a]] = ph[j][order[a]];
}

} // namespace morvanta
