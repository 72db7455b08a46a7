#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MorvantaProcessor;

namespace morvanta
{
// The plugin's editor for a processor; the plugin shell's createEditor() returns it.
juce::AudioProcessorEditor* createEditor (MorvantaProcessor& processor);
}
