#include "effects/OctaveShifter.h"

#include "effects/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{

namespace
{

constexpr int ringMask = OctaveShifter::kSize - 1;

} // namespace

void OctaveShifter::prepare (double sampleRate, int replayable)
{
    window = (float) std::min (0.05 * sampleRate, 2048.0);
    step = 1.0f / window;
    const auto w = (int) window;
    wholeSteps = (float) w == window && (w & (w - 1)) == 0 ? w : 0;

    // A replayed sample's taps reach back one window and three samples from its own time.
    int size = kSize;

    while (size < std::max (0, replayable) + (int) window + 4)
        size *= 2;

    history.assign ((size_t) size, 0.0f);
    phases.assign (wholeSteps > 0 ? 0 : (size_t) size, 0.0f);

    // The same sines the taps would take, so the table changes no sample.
    fades.resize ((size_t) wholeSteps);

    for (int k = 0; k < wholeSteps; ++k)
        fades[(size_t) k] = std::sin (pi * ((float) k * step));

    historyMask = size - 1;
    head = 0;
    phase = 0.0f;
}

void OctaveShifter::clear() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
}

// Reads the kSize ring between two samples, as seen from the sample written at `at`: a place on
// the ring is an age, and the history holds the sample of that age.
float OctaveShifter::read (int at, float position) const noexcept
{
    const int whole = (int) position;
    const float frac = position - (float) whole;
    const int age = (at - (whole & ringMask)) & ringMask;
    const int i0 = (at - age) & historyMask;
    const float a = history[(size_t) i0];
    return a + (history[(size_t) ((i0 + 1) & historyMask)] - a) * frac;
}

float OctaveShifter::taps (int at, float phaseThen) const noexcept
{
    float s = 0.0f;

    for (int tap = 0; tap < 2; ++tap)
    {
        float w = phaseThen + 0.5f * (float) tap;

        if (w >= 1.0f)
            w -= 1.0f;

        float d = (float) (at & ringMask) - ((1.0f - w) * window + 2.0f);

        while (d < 0.0f)
            d += (float) kSize;

        const float g = wholeSteps > 0 ? fades[(size_t) (w * window)] : std::sin (pi * w);
        s += read (at, d) * g * g;
    }

    return s;
}

float OctaveShifter::process (float x) noexcept
{
    history[(size_t) head] = x;

    phase += step;

    if (phase >= 1.0f)
        phase -= 1.0f;

    const float s = taps (head, phase);
    head = (head + 1) & historyMask;
    return s;
}

void OctaveShifter::advance (int numSamples) noexcept
{
    if (wholeSteps > 0)
    {
        phase = (float) (((int) (phase * window) + numSamples) & (wholeSteps - 1)) * step;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        phase += step;

        if (phase >= 1.0f)
            phase -= 1.0f;
    }
}

void OctaveShifter::store (const float* x, int numSamples) noexcept
{
    if (wholeSteps > 0)
    {
        const int first = std::min (numSamples, historyMask + 1 - head);
        std::copy (x, x + first, history.begin() + head);
        std::copy (x + first, x + numSamples, history.begin());
        advance (numSamples);
        head = (head + numSamples) & historyMask;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        phase += step;

        if (phase >= 1.0f)
            phase -= 1.0f;

        history[(size_t) head] = x[i];
        phases[(size_t) head] = phase;
        head = (head + 1) & historyMask;
    }
}

void OctaveShifter::skip (int numSamples) noexcept
{
    advance (numSamples);
    head = (head + numSamples) & historyMask;
}

float OctaveShifter::replay (int age) const noexcept
{
    const int at = (head - age) & historyMask;

    // The last sample stored used the current phase.
    const float then = wholeSteps > 0 ? (float) (((int) (phase * window) - (age - 1)) & (wholeSteps - 1)) * step
                                      : phases[(size_t) at];
    return taps (at, then);
}

} // namespace morvanta
