#include "editor/CreateEditor.h"

#include "processor/MorvantaProcessor.h"

juce::AudioProcessorEditor* morvanta::createEditor (MorvantaProcessor& processor)
{
    // The generic editor stands in until the panel exists.
    return new juce::GenericAudioProcessorEditor (processor);
}
