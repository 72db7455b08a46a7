// A host reopening a project selects the program it last loaded, then restores the saved state
// (Ardour does both, in that order). The plugin's wrapper reports the program's values to the host
// with the next processed block; by then the state has replaced them, and the state must win: in
// the plugin, and in the host's view once the host has passed on what the plugin reported.

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvanta::vst3test
{
namespace
{

void processBlocks (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        // Hands what the plugin reported on to its controller, as the host's timer would.
        (void) pluginBlock (plugin);
    }
}

std::unique_ptr<juce::AudioPluginInstance> preparedPlugin()
{
    auto plugin = newPlugin();

    if (plugin != nullptr)
        plugin->prepareToPlay (48000.0, 512);

    return plugin;
}

std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

TEST (Vst3State, ProgramSelectedBeforeTheRestoreGivesWayToTheState)
{
    constexpr int program = 1;
    constexpr float volume = 0.25f; // the program's own is 0.64

    // The project: the program, then VOLYM turned down, each processed before the next.
    auto original = preparedPlugin();
    ASSERT_NE (original, nullptr);
    original->setCurrentProgram (program);
    processBlocks (*original, 2);
    auto* originalVolume = parameterNamed (*original, "VOLYM");
    ASSERT_NE (originalVolume, nullptr);
    ASSERT_GT (std::abs (originalVolume->getValue() - volume), 0.1f);
    originalVolume->setValue (volume);
    processBlocks (*original, 2);
    ASSERT_EQ (original->getCurrentProgram(), program);
    ASSERT_NEAR (originalVolume->getValue(), volume, 1e-6f);
    const auto saved = pluginBlock (*original);

    // Restored as a host restores it without selecting a program: the values to expect.
    auto plain = preparedPlugin();
    ASSERT_NE (plain, nullptr);
    restorePluginBlock (*plain, saved);
    processBlocks (*plain, 2);
    const auto expected = parameterValues (*plain);

    for (const bool processedBetween : { false, true })
    {
        SCOPED_TRACE (processedBetween ? "blocks processed between program and state" : "state right after program");
        auto plugin = preparedPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->setCurrentProgram (program);

        if (processedBetween)
            processBlocks (*plugin, 1);

        restorePluginBlock (*plugin, saved);
        processBlocks (*plugin, 3);

        EXPECT_EQ (plugin->getCurrentProgram(), program);
        EXPECT_NEAR (parameterNamed (*plugin, "VOLYM")->getValue(), volume, 1e-6f);
        EXPECT_EQ (parameterValues (*plugin), expected);

        const auto restored = documentOf (pluginBlock (*plugin)), wanted = documentOf (saved);
        ASSERT_TRUE (restored != nullptr && wanted != nullptr);
        EXPECT_TRUE (restored->isEquivalentTo (wanted.get(), false)) << restored->toString() << "\n---\n" << wanted->toString();
    }
}

} // namespace
} // namespace morvanta::vst3test
