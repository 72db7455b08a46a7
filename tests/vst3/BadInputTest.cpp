// Hosts that get things wrong: a mono output, a layout change while prepared, process() before
// setupProcessing(), a state saved by some other plugin. Each is refused or handled, and the
// instance plays on.

#include "DamagedStates.h"
#include "Vst3Host.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <pluginterfaces/base/smartpointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace morvanta::vst3test
{
namespace
{

using namespace Steinberg;

struct Played
{
    float peak = 0.0f;
    bool finite = true;
};

// A held note through `blocks` blocks of `size` samples.
Played play (juce::AudioPluginInstance& plugin, int blocks = 40, int size = 512)
{
    juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumInputChannels()), size);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    Played played;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                played.finite = played.finite && std::isfinite (buffer.getSample (ch, i));

        played.peak = std::max (played.peak, buffer.getMagnitude (0, size));
    }

    return played;
}

juce::AudioProcessor::BusesLayout withOutput (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& set)
{
    auto layout = plugin.getBusesLayout();
    layout.outputBuses.getReference (0) = set;
    return layout;
}

TEST (Vst3BadInput, AMonoOutputIsRefusedBeforeAndAfterPreparing)
{
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);

    EXPECT_FALSE (plugin->checkBusesLayoutSupported (withOutput (*plugin, juce::AudioChannelSet::mono())));
    EXPECT_FALSE (plugin->setBusesLayout (withOutput (*plugin, juce::AudioChannelSet::mono())));
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (plugin->setBusesLayout (withOutput (*plugin, juce::AudioChannelSet::mono())));
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    const auto played = play (*plugin);
    EXPECT_TRUE (played.finite);
    EXPECT_GT (played.peak, 0.01f);
}

// JUCE's host tries the change by (de)activating buses on the active component, which the plugin's
// entry refuses. The instance then goes on at the new, shorter block it is prepared for.
TEST (Vst3BadInput, ALayoutChangeWhilePreparedLeavesAPlayingInstance)
{
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_GT (play (*plugin, 8).peak, 0.0f);

    // The sidechain goes away, then comes back as mono, all without a new prepare.
    for (const auto& input : { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono() })
    {
        SCOPED_TRACE (input.getDescription());
        auto layout = plugin->getBusesLayout();
        layout.inputBuses.getReference (0) = input;
        plugin->setBusesLayout (layout); // accepted or refused: either way it must go on playing
        EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

        const auto played = play (*plugin);
        EXPECT_TRUE (played.finite);
        EXPECT_GT (played.peak, 0.01f);
    }

    plugin->releaseResources();
    plugin->prepareToPlay (44100.0, 256);
    EXPECT_GT (play (*plugin, 80, 256).peak, 0.01f);
}

// The host's own instance has been set up at creation, so this one is made from the factory by
// hand: a component that has seen initialize() and nothing else. JUCE 7.0.5's wrapper would process
// with buffers it has not sized yet, and, once set up, copy a longer block than the one set up into
// them; the plugin's entry answers both with silence.
TEST (Vst3BadInput, ProcessBeforeSetupProcessingIsHarmless)
{
    juce::DynamicLibrary module;
    const auto binary = bundle().getChildFile ("Contents/x86_64-linux/MORVANTA.so");
    ASSERT_TRUE (module.open (binary.getFullPathName()));

    using ModuleEntryFn = bool (*) (void*);
    using ModuleExitFn = bool (*)();
    using FactoryFn = IPluginFactory* (*)();
    auto* entry = (ModuleEntryFn) module.getFunction ("ModuleEntry");
    auto* exit = (ModuleExitFn) module.getFunction ("ModuleExit");
    auto* getFactory = (FactoryFn) module.getFunction ("GetPluginFactory");
    ASSERT_TRUE (entry != nullptr && exit != nullptr && getFactory != nullptr);
    ASSERT_TRUE (entry (module.getNativeHandle()));

    {
        IPtr<IPluginFactory> factory (getFactory(), false);
        ASSERT_NE (factory, nullptr);

        PClassInfo info {};
        int32 audioClass = -1;

        for (int32 i = 0; i < factory->countClasses(); ++i)
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                audioClass = i;

        ASSERT_GE (audioClass, 0);
        factory->getClassInfo (audioClass, &info);

        Vst::IComponent* rawComponent = nullptr;
        ASSERT_EQ (factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &rawComponent), kResultOk);
        IPtr<Vst::IComponent> component (rawComponent, false);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);

        Vst::IAudioProcessor* rawProcessor = nullptr;
        ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &rawProcessor), kResultOk);
        IPtr<Vst::IAudioProcessor> processor (rawProcessor, false);

        constexpr int32 frames = 4096; // far beyond anything prepared
        std::vector<float> left (frames, 1.0f), right (frames, 1.0f), inLeft (frames, 0.5f), inRight (frames, 0.5f);
        float* outs[] { left.data(), right.data() };
        float* ins[] { inLeft.data(), inRight.data() };

        Vst::AudioBusBuffers output {}, input {};
        output.numChannels = 2;
        output.channelBuffers32 = outs;
        input.numChannels = 2;
        input.channelBuffers32 = ins;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.inputs = &input;
        data.numOutputs = 1;
        data.outputs = &output;

        const auto refusedWithSilence = [&]
        {
            std::fill (left.begin(), left.end(), 1.0f);
            std::fill (right.begin(), right.end(), 1.0f);
            const auto result = processor->process (data);
            const auto silent = [] (const std::vector<float>& v) { return std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; }); };
            return result != kResultOk && silent (left) && silent (right);
        };

        EXPECT_TRUE (refusedWithSilence());

        // Set up for blocks of 512 and active: the long block is still refused, one in bounds plays.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);
        EXPECT_TRUE (refusedWithSilence());

        // Active, the buses stay as they are.
        Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo;
        EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, false), kResultFalse);
        EXPECT_EQ (processor->setBusArrangements (&mono, 1, &stereo, 1), kResultFalse);

        data.numSamples = 512;
        EXPECT_EQ (processor->process (data), kResultOk);

        for (const auto* channel : { &left, &right })
            for (const float v : *channel)
                ASSERT_TRUE (std::isfinite (v));

        processor->setProcessing (false);
        component->setActive (false);
        component->terminate();
    }

    exit();
}

// A damaged block leaves the state the plugin saves and its sound alone (a row of the validation
// table, run for this format through the same restore). What only a VST3 host sees: its own view
// of the parameters, which it reads back after every restore, and a project entry that is not even
// its wrapper's format.
TEST (Vst3BadInput, DamagedStatesLeaveTheHostsViewOfTheParameters)
{
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->setCurrentProgram (9);
    parameterNamed (*plugin, "EKO")->setValue (0.5f);
    const auto before = pluginBlock (*plugin);
    // The host's view of the values after the program change lags until it next reads them all,
    // which a restore of the plugin's own state makes it do.
    restorePluginBlock (*plugin, before);
    const auto values = parameterValues (*plugin);
    ASSERT_EQ (pluginBlock (*plugin), before);

    const auto* own = static_cast<const uint8_t*> (before.getData());

    for (const auto& damaged : lv2test::damagedStates ({ own, own + before.getSize() }))
    {
        SCOPED_TRACE (damaged.name);
        restorePluginBlock (*plugin, juce::MemoryBlock (damaged.block.data(), damaged.block.size()));
        EXPECT_EQ (parameterValues (*plugin), values);
    }

    // A VST3 project entry that is not even the host's own wrapper format.
    const char junk[] = "not a VST3 state at all";
    plugin->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (pluginBlock (*plugin), before);
    EXPECT_EQ (parameterValues (*plugin), values);

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_GT (play (*plugin).peak, 0.01f);
}

} // namespace
} // namespace morvanta::vst3test
