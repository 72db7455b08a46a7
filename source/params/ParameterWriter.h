#pragma once

#include "params/ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvanta
{

// Writes parameters in their own units (clamped to their ranges) through the host-notifying
// path, so the host's view follows. With a mask, only the parameters it marks. Message thread.
void writeParameters (juce::AudioProcessorValueTreeState& state, const float (&values)[kNumParams],
                      const bool (*mask)[kNumParams] = nullptr);

} // namespace morvanta
