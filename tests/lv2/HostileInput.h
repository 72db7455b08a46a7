#pragma once

// Whatever a track may carry into a plugin's input, for the checks that throw everything at it.

#include <cstdint>
#include <random>
#include <vector>

namespace morvanta::lv2test
{

// One block of silence, denormals, a square wave far above full scale, DC or noise, the kind
// drawn from `rng` and the same on every channel.
inline void fillHostileInput (const std::vector<float*>& channels, uint32_t frames, std::mt19937& rng)
{
    const auto kind = rng() % 6;

    for (float* channel : channels)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            float& x = channel[i];

            switch (kind)
            {
                case 0:  x = 0.0f; break;
                case 1:  x = (i % 2 == 0 ? 1.0e-40f : -1.0e-40f); break;
                case 2:  x = (i / 37 % 2 == 0 ? 8.0f : -8.0f); break;
                case 3:  x = 1.0f; break;
                default: x = std::uniform_real_distribution<float> (-0.5f, 0.5f) (rng); break;
            }
        }
    }
}

} // namespace morvanta::lv2test
