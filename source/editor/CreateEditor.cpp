#include "processor/MorvantaProcessor.h"

juce::AudioProcessorEditor* MorvantaProcessor::createEditor()
{
    // The generic editor stands in until the panel exists.
    return new juce::GenericAudioProcessorEditor (*this);
}
