#pragma once

#include "effects/OnePole.h"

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

    void process (float* left, float* right, int numSamples) noexcept;

private:
    float state[2] {};
    float coeff = 0.0f;
};

} // namespace morvanta
