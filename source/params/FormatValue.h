#pragma once

#include "params/ParamTable.h"

#include <juce_core/juce_core.h>

namespace morvanta
{

// The display text of a value in the parameter's own unit; host and editor show the same text.
juce::String formatValue (const ParamDef& def, float value);

} // namespace morvanta
