#include "effects/Plate.h"

#include "effects/DelayRead.h"
#include "effects/SoftClip.h"

#include <algorithm>
#include <iterator>

namespace morvanta
{

void Plate::prepare (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    left.reset();
    right.reset();
}

void Plate::Comb::reset() noexcept
{
    std::fill (std::begin (line), std::end (line), 0.0f);
    write = 0;
    damp = 0.0f;
}

void Plate::process (float* l, float* r, int n, float amount) noexcept
{
    constexpr float leftHz = 147.0f, rightHz = 163.0f;
    const float q = std::clamp (0.6f + 0.35f * amount, 0.0f, 1.0f);
    const float gain = 0.55f + 0.42f * q;

    left.process (l, n, std::clamp (sampleRate / leftHz, 2.0f, 8188.0f), amount, gain);
    right.process (r, n, std::clamp (sampleRate / rightHz, 2.0f, 8188.0f), amount, gain);
}

void Plate::Comb::process (float* x, int n, float delay, float amount, float gain) noexcept
{
    constexpr float dampStep = 0.45f;

    for (int i = 0; i < n; ++i)
    {
        double position = (double) write - (double) delay;

        if (position < 0.0)
            position += kLineSize;

        const float y = readInterpolated (line, kLineSize, position);
        damp += (y - damp) * dampStep;
        line[write] = softClip (x[i] + damp * gain);
        write = (write + 1) & (kLineSize - 1);
        x[i] += ((x[i] + y) * 0.5f - x[i]) * amount * 0.5f;
    }
}

} // namespace morvanta
