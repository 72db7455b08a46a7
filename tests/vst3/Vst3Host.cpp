/*
 * Helpers that let tests host the built VST3 bundle through JUCE's VST3PluginFormat. They locate
 * the bundle, scan it once for its single description, create instances from that cached
 * description, and find parameters by name. HostPlayHead is a transport whose beat and sample
 * count grow only through advance() while playing; getPosition() reports them as a 4/4 position.
 * pluginBlock() unwraps the component state from the XML JUCE's host saves and cuts off the
 * wrapper's trailer. restorePluginBlock() wraps a bare block back into that XML shape, so a block
 * taken from one instance can be fed to another.
 */
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morvanta::vst3test
{

juce::File bundle()
{
    // An empty variable counts as unset and falls through to the bundle this build produced.
    if (const char* env = std::getenv ("MORVANTA_VST3_BUNDLE"); env != nullptr && *env != '\0')
        return juce::File (env);

    // .../MORVANTA.vst3/Contents/x86_64-linux/MORVANTA.so
    return juce::File (MORVANTA_TEST_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::PluginDescription description()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());

    // Zero types and several types both fail the test through ADD_FAILURE only, so the caller
    // keeps running and gets a default-constructed description.
    if (found.size() != 1)
    {
        ADD_FAILURE() << found.size() << " plugins found in " << bundle().getFullPathName();
        return {};
    }

    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> newPlugin (double sampleRate, int blockSize)
{
    // Scanned on the first call and reused by every later instance in the process; a failed scan
    // is cached too, so every later creation uses the same empty description.
    static const juce::PluginDescription scanned = description();

    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (scanned, sampleRate, blockSize, error);

    // The host's error text is reported, but the null pointer is still returned, so callers must
    // check it.
    if (plugin == nullptr)
        ADD_FAILURE() << "the host cannot create the plugin: " << error;

    return plugin;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // A linear scan that returns the first parameter whose name, asked for at up to 1024
    // characters, matches exactly; with duplicate names the earlier parameter wins.
    for (auto* p : plugin.getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

// Summed block by block like the lilv host's transport, so both formats see the same beats.
void HostPlayHead::advance (int frames)
{
    // A stopped transport keeps its beat and sample count exactly where they are.
    if (! playing)
        return;

    // Example: 512 frames at 48000 Hz and 120 BPM add 512 / 48000 * 120 / 60 ≈ 0.0213 beats.
    beat += frames / rate * tempo / 60.0;
    samples += frames;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    PositionInfo info;
    const double ppq = beat;
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setIsPlaying (playing);
    info.setTimeInSamples (samples);
    info.setTimeInSeconds ((double) samples / rate);
    info.setPpqPosition (ppq);
    // Bars are four quarter notes counted from beat 0: at beat 9.5 the bar count is 2 and the last
    // bar started at beat 8.
    info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
    return info;
}

namespace
{
// What JUCE's VST3 wrapper appends to a plugin's state: a zero word, a private block, its size
// and this name.
constexpr const char* trailerName = "JUCEPrivateData";
} // namespace

juce::MemoryBlock pluginBlock (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState") || xml->getChildByName ("IComponent") == nullptr)
    {
        ADD_FAILURE() << "the host saved no component state";
        return {};
    }

    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());

    // The name is 15 bytes, and the 16 extra bytes the check demands are the 8-byte size word and
    // the 8-byte zero word, so a shorter block cannot hold a trailer.
    const auto nameLength = std::strlen (trailerName);
    const auto* bytes = static_cast<const char*> (component.getData());
    auto size = component.getSize();

    if (size < nameLength + 16 || std::memcmp (bytes + size - nameLength, trailerName, nameLength) != 0)
    {
        ADD_FAILURE() << "the component state has no framework trailer";
        // Without a recognised trailer, the failure is recorded and the whole component block is
        // returned.
        return component;
    }

    juce::uint64 privateSize = 0;
    // The size word sits just before the name and is read in host byte order.
    std::memcpy (&privateSize, bytes + size - nameLength - 8, 8);
    // Example: a 100-byte component with a 5-byte private block loses 15 + 8 + 5 + 8 = 36 bytes,
    // leaving its first 64 bytes as the plugin's block.
    size -= nameLength + 8 + (size_t) privateSize + 8;
    return juce::MemoryBlock (bytes, size);
}

void restorePluginBlock (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    juce::XmlElement state ("VST3PluginState");
    // Only the IComponent child is written, holding the block as given in base64, so no trailer is
    // added back.
    state.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());

    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (state, saved);
    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());

    return values;
}

} // namespace morvanta::vst3test
