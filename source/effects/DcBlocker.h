#pragma once

#include "effects/OnePole.h"

#include <algorithm>

namespace morvanta
{

// Removes DC and rumble below 20 Hz from both channels. Its recurrence is written as
// a * state + (1 - a) * x, not in OnePole's form: the two round differently and the chain's
// samples depend on this one. prepare on the message thread, process on the audio thread.
class DcBlocker
{
public:
    void prepare (double sampleRate) noexcept
    {
        state[0] = state[1] = 0.0f;
        coeff = OnePole::coefficientFor (20.0f, (float) sampleRate);
    }

    void process (float* left, float* right, int numSamples) noexcept
    {
        const int n = numSamples;
        const float a = coeff;
        const float b = 1.0f - a;

        // Silence through a settled blocker stays silence: nothing to compute.
        const auto settled = [n] (const float* x, float s)
        {
            return s == 0.0f && std::all_of (x, x + n, [] (float v) { return v == 0.0f; });
        };

        const bool skipL = settled (left, state[0]), skipR = settled (right, state[1]);
        float sl = state[0], sr = state[1];

        // Each channel's recurrence is serial; running the two side by side lets them overlap.
        if (! skipL && ! skipR)
        {
            for (int i = 0; i < n; ++i)
            {
                sl = a * sl + b * left[i];
                sr = a * sr + b * right[i];
                left[i] -= sl;
                right[i] -= sr;
            }
        }
        else if (! skipL || ! skipR)
        {
            float* x = skipL ? right : left;
            float& s = skipL ? sr : sl;

            for (int i = 0; i < n; ++i)
            {
                s = a * s + b * x[i];
                x[i] -= s;
            }
        }

        state[0] = sl;
        state[1] = sr;
    }

private:
    float state[2] {};
    float coeff = 0.0f;
};

} // namespace morvanta
