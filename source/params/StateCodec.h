#pragma once

// The saved state block: JUCE's binary XML with root "MORVANTA", one "PARAM" child per parameter
// (id, value in its own units) and the attributes "group", "preset" and "text". Hosts store it in
// their projects, so its form never changes. Phrases 2 to 8 ride along as "text2" to "text8",
// written only when not empty: a block without them is a block with those phrases empty, and
// older builds pass over them. Message thread.

#include "params/ParamTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace morvanta
{

// Everything a state block must prove before it may touch the instance.
constexpr int kSavedPhrases = 8;

struct SavedState
{
    float values[kNumParams];
    int preset = -1;
    bool hasGroup = false;
    juce::String group;
    juce::String text;                         // phrase 1
    juce::String laterTexts[kSavedPhrases - 1];  // phrases 2 to 8
};

class StateCodec
{
public:
    // The whole block is checked before anything is taken from it: a damaged or foreign block
    // gives nothing. Parameters it lacks get valueForStatesWithout(), values outside a range are clamped.
    static std::optional<SavedState> decode (const void* data, int sizeInBytes);

    // state: a copy of the parameter tree's state (one "PARAM" child per parameter, "group" if
    // any), which gets the other attributes. laterTexts: phrases 2 to 8, or null for all empty.
    static void encode (juce::ValueTree state, int preset, const juce::String& text, juce::MemoryBlock& dest,
                        const juce::String* laterTexts = nullptr);

    // The attribute that holds a phrase (0-based slot).
    static juce::Identifier textAttribute (int slot);
};

} // namespace morvanta
