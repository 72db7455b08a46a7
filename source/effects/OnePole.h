#pragma once

#include "effects/MathConstants.h"

#include <cmath>

namespace morvanta
{

// First-order smoother: the state moves towards the input by a fixed fraction per sample. Its
// low-pass output is the state; its high-pass output is what the state has not followed.
// Owned and run by one thread (the audio thread in the plugin); setCutoff belongs in prepare.
struct OnePole
{
    float state = 0.0f;
    float coeff = 0.0f;   // exp (-2 pi F / sampleRate): the share of the state kept per sample

    // T is float or double: the coefficient is computed in T and rounded once.
    template <typename T>
    static float coefficientFor (T hz, T sampleRate) noexcept
    {
        constexpr T circle = sizeof (T) == sizeof (float) ? (T) twoPi : (T) twoPiDouble;
        return (float) std::exp (-circle * hz / sampleRate);
    }

    template <typename T>
    void setCutoff (T hz, T sampleRate) noexcept { coeff = coefficientFor (hz, sampleRate); }

    void reset() noexcept { state = 0.0f; }

    float lowPass (float x) noexcept
    {
        state = x + (state - x) * coeff;
        return state;
    }

    float highPass (float x) noexcept { return x - lowPass (x); }
};

} // namespace morvanta
