#pragma once

#include <cstdint>

namespace morvanta
{

// xorshift32 noise. Every user keeps its own state word (a voice, the radio hiss, the grain
// scheduler), so one source never shifts another's sequence; a state of 0 would stay 0, so
// seeds are non-zero. Called on the thread that owns the state, usually the audio thread.
inline std::uint32_t xorshift (std::uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The next value in [0, 1): the top 24 bits, which a float holds exactly.
inline float unitNoise (std::uint32_t& x) noexcept
{
    return (float) (xorshift (x) >> 8) * (1.0f / 16777216.0f);
}

// The next value in [-1, 1); exactly 2 * unitNoise - 1, both steps being exact.
inline float bipolarNoise (std::uint32_t& x) noexcept
{
    return (float) (xorshift (x) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

} // namespace morvanta
