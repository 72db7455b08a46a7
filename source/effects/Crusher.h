#pragma once

#include <cmath>

namespace morvanta
{

// KRÖS: holds every sample for a while (a lower sample rate without filtering) and rounds it to
// fewer steps; both grow coarser with the amount, from 2^14 steps and no hold at 0 to 2^3 steps
// held for 25 samples at 1. prepare on the message thread, process on the audio thread.
class Crusher
{
public:
    // The next sample is captured at once.
    void prepare() noexcept
    {
        heldL = heldR = 0.0f;
        phase = 1.0f;
    }

    void process (float* left, float* right, int numSamples, float amount) noexcept
    {
        const float steps = std::exp2 (14.0f - 11.0f * amount);
        const float inc = 1.0f / (1.0f + 24.0f * amount * amount);

        for (int i = 0; i < numSamples; ++i)
        {
            phase += inc;

            if (phase >= 1.0f)
            {
                phase -= 1.0f;
                heldL = left[i];
                heldR = right[i];
            }

            left[i] = std::round (heldL * steps) / steps;
            right[i] = std::round (heldR * steps) / steps;
        }
    }

private:
    float heldL = 0.0f, heldR = 0.0f;
    float phase = 1.0f;
};

} // namespace morvanta
