#include "editor/CreateEditor.h"
#include "formats/CreatedProcessor.h"
#include "processor/MorvantaProcessor.h"

#include <utility>

namespace
{
thread_local MorvantaProcessor* createdOnThisThread = nullptr;

// The processor as the plugin ships it: the core knows nothing of the editor, the shell adds it.
class MorvantaPlugin final : public MorvantaProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return morvanta::createEditor (*this); }
};
} // namespace

MorvantaProcessor* morvanta::takeCreatedProcessor() noexcept
{
    return std::exchange (createdOnThisThread, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new MorvantaPlugin();
    createdOnThisThread = processor;
    return processor;
}
