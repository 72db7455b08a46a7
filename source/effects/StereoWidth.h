#pragma once

namespace morvanta
{

// BREDD: scales the side signal by 1 + amount, leaving the mid signal alone. No state: nothing
// to prepare or reset. Audio thread.
struct StereoWidth
{
    static void process (float* left, float* right, int numSamples, float amount) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * (1.0f + amount);
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }
};

} // namespace morvanta
