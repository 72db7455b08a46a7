#include "processor/MorvantaProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvantaProcessor();
}
