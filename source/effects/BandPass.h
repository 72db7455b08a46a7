#pragma once

namespace morvanta
{

// Second-order band-pass with unit gain at its centre (transposed direct form II; b1 is 0).
// Its users run it inline per sample; retuning leaves the state alone so sweeps don't click.
struct BandPass
{
    float b0 = 0.0f;
    float b2 = 0.0f;   // always -b0
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    // Centre held to 30 Hz .. 0.45 * sampleRate, q to 0.3 .. 40.
    void set (float freq, float q, float sampleRate) noexcept;

    void reset() noexcept { s1 = s2 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

} // namespace morvanta
