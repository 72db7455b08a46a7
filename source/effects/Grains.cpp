#include "effects/Grains.h"

#include "effects/MathConstants.h"
#include "effects/Noise.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

constexpr float offLevel = 0.001f;

} // namespace

void Grains::prepare (double sampleRate)
{
    rate = (float) sampleRate;
    timer = 0.0f;
    length = std::max (1, (int) (sampleRate * 2.0));
    bufferL.assign ((size_t) length, 0.0f);
    bufferR.assign ((size_t) length, 0.0f);
    write = 0;

    for (auto& g : grains)
        g.active = false;
}

void Grains::clearTails() noexcept
{
    std::fill (bufferL.begin(), bufferL.end(), 0.0f);
    std::fill (bufferR.begin(), bufferR.end(), 0.0f);

    for (auto& g : grains)
        g.active = false;
}

void Grains::process (float* left, float* right, int numSamples, float amount) noexcept
{
    const bool on = amount > offLevel;

    if (on || wasOn)
        run (left, right, numSamples, amount);

    wasOn = on;
}

void Grains::spawn (float k) noexcept
{
    timer = rate * (0.09f - 0.07f * k) * (unitNoise (seed) + 0.5f);

    Grain* slot = nullptr;

    for (auto& g : grains)
    {
        if (! g.active)
        {
            slot = &g;
            break;
        }
    }

    if (slot == nullptr)
        return;

    slot->length = rate * (0.05f + 0.15f * unitNoise (seed));
    slot->start = (float) write - rate * (0.05f + 1.2f * k * unitNoise (seed));

    if (k > 0.6f && unitNoise (seed) < 0.3f)
        slot->rate = 2.0f;
    else
        slot->rate = unitNoise (seed) < 0.15f * k ? -1.0f : 1.0f;

    slot->pan = (2.0f * unitNoise (seed) - 1.0f) * 0.8f;
    slot->age = 0.0f;
    slot->active = true;
}

void Grains::run (float* l, float* r, int n, float k) noexcept
{
    const bool spawning = k > offLevel;
    const auto size = (float) length;

    for (int i = 0; i < n; ++i)
    {
        bufferL[(size_t) write] = l[i];
        bufferR[(size_t) write] = r[i];

        if (spawning && (timer -= 1.0f) <= 0.0f)
            spawn (k);

        float sumL = 0.0f, sumR = 0.0f;

        for (auto& g : grains)
        {
            if (! g.active)
                continue;

            const float env = std::sin (g.age / g.length * pi);
            float position = g.start + g.rate * g.age;

            while (position < 0.0f)
                position += size;

            while (position >= size)
                position -= size;

            const auto index = std::min ((size_t) position, (size_t) length - 1);
            sumL += bufferL[index] * env * (1.0f - g.pan);
            sumR += bufferR[index] * env * (1.0f + g.pan);

            g.age += 1.0f;

            if (g.age >= g.length)
                g.active = false;
        }

        l[i] = l[i] * (1.0f - 0.5f * k) + sumL * k * 0.6f;
        r[i] = r[i] * (1.0f - 0.5f * k) + sumR * k * 0.6f;

        if (++write >= length)
            write = 0;
    }
}

} // namespace morvanta
