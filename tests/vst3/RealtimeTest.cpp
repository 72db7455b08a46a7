// The LV2 suite's audit of the audio thread (tests/lv2/Validation.h), applied to the VST3 build.
// JUCE's host takes locks and allocates around the plugin on its own, so this host drives the
// plugin's component directly and counts strictly around process(): notes, a rolling transport
// and every parameter automated every 32 samples.

#include "AllocCounter.h"
#include "LockCounter.h"
#include "Validation.h"
#include "Vst3Host.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <pluginterfaces/base/smartpointer.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace morvanta::vst3test
{
namespace
{

using namespace Steinberg;

// Host-owned objects on the test's stack: reference counting is the owner's business.
template <typename Interface>
struct Unshared : public Interface
{
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

struct Queue final : Unshared<Vst::IParamValueQueue>
{
    Vst::ParamID id = 0;
    std::array<std::pair<int32, Vst::ParamValue>, 64> points {};
    int32 count = 0;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;

        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

struct Changes final : Unshared<Vst::IParameterChanges>
{
    std::array<Queue, 64> queues;
    int32 count = 0;

    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

struct Events final : Unshared<Vst::IEventList>
{
    std::array<Vst::Event, 256> events {};
    int32 count = 0;

    int32 PLUGIN_API getEventCount() override { return count; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;

        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }

    void note (bool on, int32 offset, int16 pitch)
    {
        Vst::Event e {};
        e.sampleOffset = offset;
        e.type = on ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;

        if (on)
            e.noteOn = { 0, pitch, 0.0f, 0.8f, 0, -1 };
        else
            e.noteOff = { 0, pitch, 0.0f, -1, 0.0f };

        events[(size_t) count++] = e;
    }
};

// 300 blocks through a component driven by hand; the audit of every process() after the first two.
lv2test::RunAudit playAudited()
{
    lv2test::RunAudit audit;

    constexpr double rate = 48000.0;
    constexpr int32 block = 512;

    // The parameters' ids as hosts address them.
    std::vector<Vst::ParamID> ids;
    {
        auto hosted = newPlugin();

        for (int i = 0; hosted != nullptr && i < 52; ++i)
            if (auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (hosted->getParameters()[i]))
                ids.push_back ((Vst::ParamID) p->getParameterID().getLargeIntValue());

        EXPECT_EQ (ids.size(), 52u);

        if (ids.size() != 52u)
            return audit;
    }

    juce::DynamicLibrary module;
    module.open (bundle().getChildFile ("Contents/x86_64-linux/MORVANTA.so").getFullPathName());
    auto* entry = (bool (*) (void*)) module.getFunction ("ModuleEntry");
    auto* exit = (bool (*)()) module.getFunction ("ModuleExit");
    auto* getFactory = (IPluginFactory* (*)()) module.getFunction ("GetPluginFactory");

    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (module.getNativeHandle()))
    {
        ADD_FAILURE() << "the module does not load";
        return audit;
    }

    {
        IPtr<IPluginFactory> factory (getFactory(), false);
        PClassInfo info {};

        for (int32 i = 0; i < factory->countClasses(); ++i)
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                break;

        Vst::IComponent* rawComponent = nullptr;
        factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &rawComponent);
        IPtr<Vst::IComponent> component (rawComponent, false);
        Vst::IAudioProcessor* rawProcessor = nullptr;

        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->queryInterface (Vst::IAudioProcessor::iid, (void**) &rawProcessor) != kResultOk)
        {
            ADD_FAILURE() << "no audio processor";
            return audit;
        }

        IPtr<Vst::IAudioProcessor> processor (rawProcessor, false);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
        EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
        EXPECT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);

        std::vector<float> left (block), right (block), inLeft (block), inRight (block);
        float* outs[] { left.data(), right.data() };
        float* ins[] { inLeft.data(), inRight.data() };
        Vst::AudioBusBuffers output {}, input {};
        output.numChannels = input.numChannels = 2;
        output.channelBuffers32 = outs;
        input.channelBuffers32 = ins;

        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                      | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kTimeSigValid;
        context.sampleRate = rate;
        context.tempo = 120.0;
        context.timeSigNumerator = context.timeSigDenominator = 4;

        Events events;
        Changes changes;
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = block;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputEvents = &events;
        data.inputParameterChanges = &changes;
        data.processContext = &context;

        float peak = 0.0f;
        bool finite = true;
        juce::Random random (32);

        for (int b = 0; b < 300; ++b)
        {
            events.count = 0;

            if (b % 16 == 0)
                events.note (true, b % block, (int16) (48 + b / 16 % 24));

            if (b % 16 == 9)
                events.note (false, 17, (int16) (48 + b / 16 % 24));

            // All 52 parameters moved every 32 samples, the way automation lanes arrive.
            changes.count = 52;

            for (size_t p = 0; p < 52; ++p)
            {
                auto& q = changes.queues[p];
                q.id = ids[p];
                q.count = block / 32;

                for (int32 k = 0; k < q.count; ++k)
                    q.points[(size_t) k] = { k * 32, random.nextDouble() };
            }

            for (int i = 0; i < block; ++i)
                inLeft[(size_t) i] = inRight[(size_t) i] = 0.1f * std::sin ((float) (b * block + i) * 0.05f);

            lockcounter::start();
            alloccounter::start();
            processor->process (data);
            alloccounter::stop();
            lockcounter::stop();

            if (b >= 2) // the first blocks settle the framework's own buffers
                audit.afterRun ((uint32_t) block);

            for (int i = 0; i < block; ++i)
            {
                finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
                peak = std::max (peak, std::abs (left[(size_t) i]));
            }

            context.projectTimeSamples += block;
            context.projectTimeMusic += block / rate * 2.0;
        }

        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 0.0f);

        processor->setProcessing (false);
        component->setActive (false);
        component->terminate();
    }

    exit();
    return audit;
}

TEST (Vst3Realtime, ProcessNeverWaitsUnderAutomationEvery32Samples)
{
    const auto audit = playAudited();
    EXPECT_GT (audit.runs, 0u);
    EXPECT_EQ (audit.waits, 0u) << audit.describe();
}

// Disabled until a newer framework removes it: JUCE 7.0.5's VST3 wrapper allocates and frees once
// per input bus in every process() call, before the processor is reached (the processor itself is
// held allocation-free by the LV2 audit). JuceVST3Component::processAudio (juce_VST3_Wrapper.cpp:3595)
// maps the host's buffers through ClientBufferMapperData::setUpInputChannels, which copies each
// bus's DynamicChannelMapping by value (juce_VST3Common.h:693, `const auto mapping = map[busIndex];`)
// and with it the std::vector<int> of its channel order: 8 bytes for the stereo input, new and
// delete. It runs for every input bus, enabled or not, and the vector is never empty, so neither
// the host's calls nor the plugin's entry can steer around it short of replacing the wrapper's
// process() itself.
TEST (Vst3Realtime, DISABLED_ProcessNeverAllocates)
{
    const auto audit = playAudited();
    EXPECT_GT (audit.runs, 0u);
    EXPECT_EQ (audit.allocations + audit.frees, 0u) << audit.describe();
}

} // namespace
} // namespace morvanta::vst3test
