// The VST3 entry point: the framework's factory, with each audio component it makes held behind a
// guard that keeps hosts' ordering mistakes away from the framework's buffers.
//
// - process() runs only between a successful setupProcessing() and setActive (true), and only for
//   blocks no longer than the one set up; anything else gets silence. The framework would copy
//   into channel buffers it has not sized yet, or sized for a shorter block.
// - The audio layout stays as it was while active: setBusArrangements and activateBus for audio
//   buses are refused there, as the VST3 interface allows. The framework takes a bus
//   (de)activation at any time and changes the processor's layout on the host's thread while
//   process() may be running on the audio thread.
// - setupProcessing() is refused while active, and setActive (true) before it: the framework would
//   resize the buffers under a running process(), or prepare the processor at rate 0.
// - A state restored on a thread other than the framework's message thread is announced anew once
//   the framework is done with it (RestoreAnnouncement): values announced before it, such as those
//   of a program the host selected first, would otherwise reach the host after it.
//
// - A change of FRAS inside a block is played from its sample: the framework applies each
//   parameter's last change at the start of the block, so the processor is told where the phrase
//   changes (its PhraseSchedule) and renders the block in spans between them, in one call of the
//   framework. Cutting the call instead would repeat the framework's allocation below for each piece.
//
// Everything else passes through untouched, and other interfaces are the framework's own.
//
// Components are counted in and out (LibraryLife): once the last one is released, and with it the
// framework's last user, no thread of the library runs any more and the host may unload it. A view
// or controller that outlives it is settled with the factory's last release.
//
// Left as it is: the framework copies a bus's channel map, a std::vector, by value for every input
// bus in every process() (juce_VST3Common.h, ClientBufferMapperData::setUpInputChannels), one
// allocation and one free per block that nothing outside it can avoid.

#undef GetPluginFactory

// The interfaces are COM-style: objects go through release(), never through a base's destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#pragma GCC diagnostic pop

#include "formats/CreatedProcessor.h"
#include "formats/LibraryLife.h"
#include "params/ParamTable.h"
#include "processor/MorvantaProcessor.h"
#include "processor/RestoreAnnouncement.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

// The framework's own entry, renamed on this target.
extern "C" Steinberg::IPluginFactory* PLUGIN_API juce_GetPluginFactory();

namespace
{

using namespace Steinberg;
using morvanta::LibraryLife::Framework;

bool sameId (const void* a, const void* b)
{
    return FUnknownPrivate::iidEqual (a, b);
}

template <typename Sample>
void clearBus (Sample** channels, int32 numChannels, int32 numSamples)
{
    for (int32 c = 0; channels != nullptr && c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::fill_n (channels[c], numSamples, Sample {});
}

void silence (Vst::ProcessData& data)
{
    if (data.outputs == nullptr || data.numSamples <= 0)
        return;

    for (int32 b = 0; b < data.numOutputs; ++b)
    {
        auto& bus = data.outputs[b];

        if (data.symbolicSampleSize == Vst::kSample64)
            clearBus (bus.channelBuffers64, bus.numChannels, data.numSamples);
        else
            clearBus (bus.channelBuffers32, bus.numChannels, data.numSamples);

        bus.silenceFlags = bus.numChannels <= 0 ? 0 : bus.numChannels >= 64 ? ~uint64 {} : (uint64 { 1 } << bus.numChannels) - 1;
    }
}

// The id hosts address FRAS by, made the way the framework makes it from the identifier.
Vst::ParamID phraseParamId()
{
    const auto& def = morvanta::paramDef (morvanta::P::fras);
   #if JUCE_FORCE_USE_LEGACY_PARAM_IDS
    #error "hosts' projects address the parameters by their identifiers' hashes"
   #endif
    auto id = (Vst::ParamID) juce::String (def.id).hashCode();
   #if JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS
    id &= ~((Vst::ParamID) 1 << (sizeof (Vst::ParamID) * 8 - 1));
   #endif
    return id;
}

class GuardedComponent final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    GuardedComponent (Vst::IComponent* c, Vst::IAudioProcessor* p, MorvantaProcessor* made)
        : component (c), processor (p), instrument (made)
    {
        const juce::String phraseIdentifier (morvanta::paramDef (morvanta::P::fras).id);

        for (auto* param : instrument != nullptr ? instrument->getParameters() : juce::Array<juce::AudioProcessorParameter*>())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
                ranged != nullptr && ranged->getParameterID() == phraseIdentifier)
                phrase = ranged;
    }

    // Counted in by the factory before the framework made the component.
    ~GuardedComponent()
    {
        processor->release();
        component->release();
        morvanta::LibraryLife::leave (Framework::countedByFramework);
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameId (wanted, FUnknown::iid) || sameId (wanted, IPluginBase::iid) || sameId (wanted, Vst::IComponent::iid))
            *obj = static_cast<Vst::IComponent*> (this);
        else if (sameId (wanted, Vst::IAudioProcessor::iid))
            *obj = static_cast<Vst::IAudioProcessor*> (this);
        else
            return component->queryInterface (wanted, obj);

        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;

        if (left == 0)
            delete this;

        return left;
    }

    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }

    tresult PLUGIN_API terminate() override
    {
        active = false;
        setUp = false;
        return component->terminate();
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return component->getBusCount (type, dir); }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return component->getBusInfo (type, dir, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override
    {
        return component->getRoutingInfo (in, out);
    }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        if (type == Vst::kAudio && active.load())
            return kResultFalse;

        return component->activateBus (type, dir, index, state);
    }

    tresult PLUGIN_API setActive (TBool state) override
    {
        if (state == 0)
        {
            active = false;
            return component->setActive (state);
        }

        if (! setUp)
            return kResultFalse;

        active = false; // a second activation prepares again: nothing may process meanwhile
        const auto result = component->setActive (state);
        active.store (result == kResultOk, std::memory_order_release);
        return result;
    }

    tresult PLUGIN_API setState (IBStream* state) override
    {
        const morvanta::RestoreAnnouncement announcement;
        return component->setState (state);
    }

    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        if (active.load())
            return kResultFalse;

        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        return processor->getBusArrangement (dir, index, arrangement);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        if (active.load())
            return kResultFalse;

        const auto result = processor->setupProcessing (setup);
        setUp = result == kResultOk && setup.maxSamplesPerBlock > 0;

        if (setUp)
        {
            maxSamples = setup.maxSamplesPerBlock;
            sampleSize = setup.symbolicSampleSize;
        }

        return result;
    }

    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        // No audio at all: the host only hands over parameter changes, which is safe in any state.
        if (data.numSamples == 0 && data.numInputs == 0 && data.numOutputs == 0)
            return processor->process (data);

        // maxSamples and sampleSize were written before the activation that published them.
        if (! active.load (std::memory_order_acquire) || data.numSamples < 0 || data.numSamples > maxSamples
            || data.symbolicSampleSize != sampleSize)
        {
            silence (data);
            return kResultFalse;
        }

        schedulePhraseChanges (data);
        const auto result = processor->process (data);

        // Spent by the processor, unless the framework never got to it (bypassed, no buses).
        if (instrument != nullptr)
            instrument->phraseChanges().clear();

        return result;
    }

private:
    // Audio thread, before the framework's process(): where the host's FRAS points change the phrase
    // inside the block. The queue reaches the framework as the host sent it, so the parameter ends
    // the block at its last point as before; the schedule only says which spans hear which phrase.
    void schedulePhraseChanges (const Vst::ProcessData& data) noexcept
    {
        if (instrument == nullptr || phrase == nullptr)
            return;

        auto& schedule = instrument->phraseChanges();
        schedule.clear();
        auto* changes = data.inputParameterChanges;
        Vst::IParamValueQueue* queue = nullptr;

        for (int32 i = 0, n = changes != nullptr ? changes->getParameterCount() : 0; i < n && queue == nullptr; ++i)
            if (auto* q = changes->getParameterData (i); q != nullptr && q->getParameterId() == phraseId)
                queue = q;

        if (queue == nullptr)
            return;

        // A normalised value as the parameter holds it once the framework set it: clamped and whole.
        const auto held = [this] (Vst::ParamValue v) { return (int) std::lround (phrase->convertFrom0to1 (std::clamp ((float) v, 0.0f, 1.0f))); };

        schedule.begin ((int) std::lround (phrase->convertFrom0to1 (phrase->getValue())), data.numSamples);

        for (int32 i = 0, n = queue->getPointCount(); i < n; ++i)
        {
            int32 at = 0;
            Vst::ParamValue normalised = 0.0;

            if (queue->getPoint (i, at, normalised) != kResultOk)
                continue;

            if (! std::isfinite (normalised))
            {
                schedule.clear();
                return;
            }

            schedule.point (at, held (normalised));
        }
    }

    Vst::IComponent* const component;
    Vst::IAudioProcessor* const processor;
    std::atomic<uint32> references { 1 };
    std::atomic<bool> active { false };
    bool setUp = false;
    int32 maxSamples = 0;
    int32 sampleSize = Vst::kSample32;

    // The processor inside the framework's component (null if the framework made it elsewhere: no
    // schedule then), and FRAS as the processor holds it and as the host addresses it.
    MorvantaProcessor* const instrument;
    const juce::RangedAudioParameter* phrase = nullptr;
    const Vst::ParamID phraseId = phraseParamId();
};

class GuardedFactory final : public IPluginFactory3
{
public:
    explicit GuardedFactory (IPluginFactory* framework) : inner (framework)
    {
        inner->queryInterface (IPluginFactory2::iid, (void**) &inner2);
        inner->queryInterface (IPluginFactory3::iid, (void**) &inner3);

        PClassInfo info {};

        for (int32 i = 0; i < inner->countClasses(); ++i)
        {
            if (inner->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (audioClass, info.cid, sizeof (TUID));
                hasAudioClass = true;
            }
        }
    }

    ~GuardedFactory()
    {
        for (FUnknown* f : { (FUnknown*) inner3, (FUnknown*) inner2, (FUnknown*) inner })
            if (f != nullptr)
                f->release();

        morvanta::LibraryLife::settle();
    }

    static IPluginFactory* get()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (instance != nullptr)
        {
            instance->addRef();
            return instance;
        }

        if (auto* framework = juce_GetPluginFactory())
            instance = new GuardedFactory (framework);

        return instance;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameId (wanted, FUnknown::iid) || sameId (wanted, IPluginFactory::iid)
            || (inner2 != nullptr && sameId (wanted, IPluginFactory2::iid))
            || (inner3 != nullptr && sameId (wanted, IPluginFactory3::iid)))
        {
            *obj = this;
            addRef();
            return kResultOk;
        }

        return inner->queryInterface (wanted, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    // Under the lock, so that get() never hands out a factory that is on its way out.
    uint32 PLUGIN_API release() override
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto left = --references;

        if (left == 0)
        {
            if (instance == this)
                instance = nullptr;

            lock.unlock();
            delete this;
        }

        return left;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString wanted, void** obj) override
    {
        if (cid == nullptr || wanted == nullptr || obj == nullptr || ! hasAudioClass || ! sameId (cid, audioClass))
            return inner->createInstance (cid, wanted, obj);

        *obj = nullptr;
        Vst::IComponent* component = nullptr;
        morvanta::LibraryLife::enter (Framework::countedByFramework);
        morvanta::takeCreatedProcessor(); // nothing left over from an earlier failure
        const auto created = inner->createInstance (cid, Vst::IComponent::iid, (void**) &component);
        auto* made = morvanta::takeCreatedProcessor();

        if (created != kResultOk || component == nullptr)
        {
            morvanta::LibraryLife::leave (Framework::countedByFramework);
            return created != kResultOk ? created : kNoInterface;
        }

        Vst::IAudioProcessor* processor = nullptr;

        if (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk || processor == nullptr)
        {
            // Nothing to guard: the framework's object as it is (and as it counts itself).
            const auto result = component->queryInterface (wanted, obj);
            component->release();
            morvanta::LibraryLife::leave (Framework::countedByFramework);
            return result;
        }

        auto* guarded = new GuardedComponent (component, processor, made);
        const auto result = guarded->queryInterface (wanted, obj);
        guarded->release();
        return result;
    }

private:
    IPluginFactory* const inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
    TUID audioClass {};
    bool hasAudioClass = false;
    std::atomic<uint32> references { 1 };

    static std::mutex mutex;
    static GuardedFactory* instance;
};

std::mutex GuardedFactory::mutex;
GuardedFactory* GuardedFactory::instance = nullptr;

} // namespace

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return GuardedFactory::get();
}
