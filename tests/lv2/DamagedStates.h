#pragma once

// Blocks a host could hand over as the plugin's state that the plugin must refuse whole, in the
// form both formats carry (JUCE's binary XML), made from a block the plugin saved itself.

#include <cstdint>
#include <string>
#include <vector>

namespace morvanta::lv2test
{

struct DamagedState
{
    std::string name;
    std::vector<uint8_t> block;
};

// The block's framing and document damaged one way each, cut anywhere, noise with and without
// proper framing (a megabyte of it too), other plugins' documents and nothing at all.
std::vector<DamagedState> damagedStates (const std::vector<uint8_t>& own);

// Each bit of the framing flipped on its own: the magic, the byte count, the terminating zero.
std::vector<DamagedState> framingBitFlips (const std::vector<uint8_t>& own);

} // namespace morvanta::lv2test
