#include "processor/CreatedProcessor.h"
#include "processor/MorvantaProcessor.h"

#include <utility>

namespace
{
thread_local MorvantaProcessor* createdOnThisThread = nullptr;
}

MorvantaProcessor* morvanta::takeCreatedProcessor() noexcept
{
    return std::exchange (createdOnThisThread, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new MorvantaProcessor();
    createdOnThisThread = processor;
    return processor;
}
