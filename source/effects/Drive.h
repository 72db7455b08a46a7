#pragma once

#include "effects/SoftClip.h"

#include <initializer_list>

namespace morvanta
{

// DRIVE: pushes the signal into the soft clipper; the makeup gain keeps the level roughly
// steady as the amount rises. No state: nothing to prepare or reset. Audio thread.
struct Drive
{
    static void process (float* left, float* right, int numSamples, float amount) noexcept
    {
        constexpr float outputGain = 1.6f;
        const float g = 1.0f + 8.0f * amount;
        const float makeup = 1.0f / (1.0f + 2.5f * amount);

        for (float* x : { left, right })
        {
            int i = 0;

            for (; i + 4 <= numSamples; i += 4)
            {
                Floats4 v;
                loadLanes (x + i, v);
                v = softClip (g * v) * makeup * outputGain;
                storeLanes (v, x + i);
            }

            for (; i < numSamples; ++i)
                x[i] = softClip (g * x[i]) * makeup * outputGain;
        }
    }
};

} // namespace morvanta
