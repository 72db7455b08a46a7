#pragma once

namespace morvanta
{

// Cubic soft clipper: unity slope at 0, reaches exactly +-1 at +-3 with zero slope and stays there.
inline float softClip (float x) noexcept
{
    if (x < -3.0f)
        return -1.0f;

    if (x > 3.0f)
        return 1.0f;

    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

} // namespace morvanta
