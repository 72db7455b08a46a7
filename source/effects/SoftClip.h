#pragma once

#include "effects/VectorLanes.h"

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

// The same clipper on four values without branches, so a loop over a block runs in vectors; each
// lane gives exactly what softClip gives.

inline Floats4 softClip (Floats4 x) noexcept
{
    const Floats4 x2 = x * x;
    const Floats4 y = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    return x < -3.0f ? broadcast<Floats4> (-1.0f) : (x > 3.0f ? broadcast<Floats4> (1.0f) : y);
}

} // namespace morvanta
