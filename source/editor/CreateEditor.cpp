#include "editor/CreateEditor.h"

#include "editor/MorvantaEditor.h"
#include "processor/MorvantaProcessor.h"

juce::AudioProcessorEditor* morvanta::createEditor (MorvantaProcessor& processor)
{
    return new MorvantaEditor (processor);
}
