#pragma once

#include "effects/MathConstants.h"

#include <cmath>

namespace morvanta
{

// RING at RING-HZ: multiplies the signal by a sine, blended with the dry signal. The sine's phase
// runs on across prepare (a new rate changes only its step). prepare on the message thread,
// process on the audio thread.
class RingModulator
{
public:
    void prepare (double newSampleRate) noexcept { sampleRate = (float) newSampleRate; }

    void process (float* left, float* right, int numSamples, float amount, float hz) noexcept
    {
        constexpr float wetGain = 1.3f;
        const float step = hz / sampleRate;

        for (int i = 0; i < numSamples; ++i)
        {
            phase += step;

            if (phase > 1.0f)
                phase -= 1.0f;

            const float s = std::sin (twoPi * phase);
            left[i] = left[i] * (1.0f - amount) + amount * s * left[i] * wetGain;
            right[i] = right[i] * (1.0f - amount) + amount * s * right[i] * wetGain;
        }
    }

    float currentPhase() const noexcept { return phase; }   // 0..1

private:
    float sampleRate = 48000.0f;
    float phase = 0.0f;
};

} // namespace morvanta
