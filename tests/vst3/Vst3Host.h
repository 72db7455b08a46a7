#pragma once

// The VST3 side of the harness: the built bundle scanned and instantiated through JUCE's
// VST3PluginFormat, a host transport, and the plugin's own state block as the VST3 component
// carries it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace morvanta::vst3test
{

// MORVANTA_VST3_BUNDLE if set, else the bundle this build produced.
juce::File bundle();

// The one description a scan of the bundle yields; fails the test if there is not exactly one.
juce::PluginDescription description();

// A new instance, not yet prepared; nullptr (and a test failure) when the host cannot create it.
std::unique_ptr<juce::AudioPluginInstance> newPlugin (double sampleRate = 48000.0, int blockSize = 512);

// Its parameters by display name; nullptr when absent.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name);

// A host transport: always playing once started, 4/4, positions derived from the sample count.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    HostPlayHead (double sampleRate, double bpm) : rate (sampleRate), tempo (bpm) {}

    void start() { playing = true; }
    void advance (int frames);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double rate, tempo;
    bool playing = false;
    juce::int64 samples = 0;
    double beat = 0.0;
};

// The component's state as a host saves it, with the framework's trailer (the bypass it keeps
// for hosts) cut off: what is left is the plugin's own block, the one its LV2 build saves.
juce::MemoryBlock pluginBlock (juce::AudioPluginInstance& plugin);

// A host restoring a saved VST3 project whose component state is `block`.
void restorePluginBlock (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block);

// Every parameter's normalised value, in the host's order.
std::vector<float> parameterValues (juce::AudioPluginInstance& plugin);

} // namespace morvanta::vst3test
