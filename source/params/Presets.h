#pragma once

#include "params/ParamTable.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace morvanta
{

struct Preset
{
    juce::String group;
    juce::String name;
    juce::String text;
    std::vector<std::pair<P, float>> values;   // own units; the rest stay at their defaults
};

// Built once on first use, never changed; the index is the preset and host program number.
const std::vector<Preset>& factoryPresets();

// Level trim in dB per preset, added to `vol` on load; parallel to factoryPresets().
const std::vector<float>& presetTrims();

const juce::StringArray& presetGroups();
juce::String groupInfo (const juce::String& group);

} // namespace morvanta
