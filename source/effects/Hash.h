#pragma once

#include <cstdint>

namespace morvanta
{

// The integer hash behind every seeded random choice of the sequencer and the melody: the same
// input gives the same choice on every run and machine.
constexpr std::uint32_t hash32 (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 2146121005u;
    x ^= x >> 15;
    x *= 2221713035u;
    x ^= x >> 16;
    return x;
}

} // namespace morvanta
