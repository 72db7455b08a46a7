#pragma once

namespace morvanta
{

// Reads a circular delay line between two samples, by straight-line interpolation. The caller
// has already wrapped the position into the line (0 <= position < size); the sample after the
// last is the first. Any thread that owns the line may call it.
inline float readInterpolated (const float* line, int size, double position) noexcept
{
    const int i0 = (int) position;
    const int i1 = i0 + 1 < size ? i0 + 1 : 0;
    const auto frac = (float) (position - i0);
    return line[i0] + (line[i1] - line[i0]) * frac;
}

// The same for a line of a power-of-two size (mask = size - 1), with a float position that may
// have rounded up to exactly size.
inline float readInterpolatedMasked (const float* line, int mask, float position) noexcept
{
    const int whole = (int) position;
    const float frac = position - (float) whole;
    const int i0 = whole & mask;
    const float a = line[i0];
    return a + (line[(i0 + 1) & mask] - a) * frac;
}

} // namespace morvanta
