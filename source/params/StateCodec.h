#pragma once

// The saved state block: JUCE's binary XML with root "MORVANTA", one "PARAM" child per parameter
// (id, value in its own units) and the attributes "group", "preset" and "text". Hosts store it in
// their projects, so its form never changes. Message thread.

#include "params/ParamTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace morvanta
{

// Everything a state block must prove before it may touch the instance.
struct SavedState
{
    float values[kNumParams];
    int preset = -1;
    bool hasGroup = false;
    juce::String group;
    juce::String text;
};

class StateCodec
{
public:
    // The whole block is checked before anything is taken from it: a damaged or foreign block
    // gives nothing. Parameters it lacks get valueForStatesWithout(), values outside a range are clamped.
    static std::optional<SavedState> decode (const void* data, int sizeInBytes);

    // state: a copy of the parameter tree's state (one "PARAM" child per parameter, "group" if
    // any), which gets the other attributes.
    static void encode (juce::ValueTree state, int preset, const juce::String& text, juce::MemoryBlock& dest);
};

} // namespace morvanta
