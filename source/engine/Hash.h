#pragma once

#include <cstdint>

namespace morvanta
{

// The integer hash behind every seeded random choice of the sequencer and the melody.
constexpr std::uint32_t hash32 (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 2146121005u;
    x ^= x >> 15;
    x *= 2221713035u;
    x ^= x >> 16;
    return x;
}

// One xorshift step; every noise source keeps its own state.
inline std::uint32_t xorshift (std::uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The next xorshift value in [-1, 1).
inline float bipolarNoise (std::uint32_t& x) noexcept
{
    return (float) (xorshift (x) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

} // namespace morvanta
