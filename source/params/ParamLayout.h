#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvanta
{

// The host parameters in table order, flat, version hint 1.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Skew that puts `centre` at the middle of the travel of [minValue, maxValue].
float skewForCentre (float minValue, float maxValue, float centre) noexcept;

} // namespace morvanta
