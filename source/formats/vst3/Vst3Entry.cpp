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
//   parameter's last change at the start of the block, and the step clock reads the phrase once per
//   block, so the block is cut where the phrase changes (at most kMaxCuts times) and each piece
//   goes to the framework as a block of its own, with its events, its phrase and the transport
//   where it starts. Every other parameter's changes go with the first piece, as they would with
//   the whole block, and the framework reports its own changes after the last. A block without
//   such a change goes through as it is.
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
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#pragma GCC diagnostic pop

#include "formats/LibraryLife.h"
#include "params/ParamTable.h"
#include "processor/RestoreAnnouncement.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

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

// Objects that live in the component for its audio thread: nobody else holds a reference.
template <typename Interface>
struct Borrowed : public Interface
{
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameId (wanted, Interface::iid) || sameId (wanted, FUnknown::iid))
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

// A queue's points that fall in one piece, their offsets counted from the piece's start.
struct PieceQueue final : Borrowed<Vst::IParamValueQueue>
{
    Vst::IParamValueQueue* queue = nullptr;
    int32 first = 0, count = 0, start = 0;

    Vst::ParamID PLUGIN_API getParameterId() override { return queue->getParameterId(); }
    int32 PLUGIN_API getPointCount() override { return count; }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;

        const auto result = queue->getPoint (first + index, offset, value);
        offset = std::max (0, offset - start);
        return result;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

// The first piece sees every queue the host sent, FRAS's cut to the piece; the others FRAS's alone.
struct PieceChanges final : Borrowed<Vst::IParameterChanges>
{
    Vst::IParameterChanges* changes = nullptr;
    int32 phraseIndex = -1;
    PieceQueue phrase;
    bool firstPiece = true;

    int32 PLUGIN_API getParameterCount() override
    {
        if (firstPiece)
            return changes->getParameterCount();

        return phrase.count > 0 ? 1 : 0;
    }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        if (! firstPiece)
            return index == 0 && phrase.count > 0 ? &phrase : nullptr;

        return index == phraseIndex ? &phrase : changes->getParameterData (index);
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

// The host's events that fall in one piece, their offsets counted from the piece's start. The
// first piece also takes any before the block, the last any after it, as the whole block would.
// The framework reads them in order, so a cursor finds each in one step.
struct PieceEvents final : Borrowed<Vst::IEventList>
{
    Vst::IEventList* events = nullptr;
    int32 start = 0, end = 0;
    bool firstPiece = false, lastPiece = false;
    int32 count = 0, cursorIndex = -1, cursorSource = -1;

    void cut (Vst::IEventList* source, int32 from, int32 to, bool isFirst, bool isLast)
    {
        events = source;
        start = from;
        end = to;
        firstPiece = isFirst;
        lastPiece = isLast;
        cursorIndex = cursorSource = -1;
        count = 0;
        Vst::Event e {};

        for (int32 i = 0, n = source->getEventCount(); i < n; ++i)
            if (source->getEvent (i, e) == kResultOk && inPiece (e.sampleOffset))
                ++count;
    }

    bool inPiece (int32 offset) const
    {
        return (firstPiece || offset >= start) && (lastPiece || offset < end);
    }

    int32 PLUGIN_API getEventCount() override { return count; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;

        if (index <= cursorIndex)
            cursorIndex = cursorSource = -1;

        for (int32 i = cursorSource + 1, n = events->getEventCount(); i < n; ++i)
        {
            if (events->getEvent (i, e) != kResultOk || ! inPiece (e.sampleOffset))
                continue;

            cursorSource = i;

            if (++cursorIndex == index)
            {
                e.sampleOffset = std::max (0, e.sampleOffset - start);
                return kResultOk;
            }
        }

        return kResultFalse;
    }

    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }
};

// The transport where a piece `offset` samples into the block starts: what the framework hands the
// processor's play head from the context.
Vst::ProcessContext advanced (const Vst::ProcessContext& context, int32 offset, double sampleRate)
{
    using C = Vst::ProcessContext;
    auto piece = context;
    piece.continousTimeSamples += offset;

    if ((context.state & C::kSystemTimeValid) != 0 && sampleRate > 0.0)
        piece.systemTime += (int64) std::llround (offset * 1.0e9 / sampleRate);

    if ((context.state & C::kPlaying) == 0)
        return piece;

    piece.projectTimeSamples += offset;

    if ((context.state & C::kTempoValid) == 0 || (context.state & C::kProjectTimeMusicValid) == 0 || sampleRate <= 0.0)
        return piece;

    piece.projectTimeMusic += offset * context.tempo / 60.0 / sampleRate;

    if ((context.state & C::kBarPositionValid) != 0 && (context.state & C::kTimeSigValid) != 0
        && context.timeSigNumerator > 0 && context.timeSigDenominator > 0)
    {
        const double barLength = context.timeSigNumerator * 4.0 / context.timeSigDenominator;
        const double bars = std::floor ((piece.projectTimeMusic - context.barPositionMusic) / barLength);

        if (bars > 0.0 && std::isfinite (bars))
            piece.barPositionMusic += bars * barLength;
    }

    return piece;
}

class GuardedComponent final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    GuardedComponent (Vst::IComponent* c, Vst::IAudioProcessor* p) : component (c), processor (p) {}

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
        phraseStep = -1;
        const auto result = component->setActive (state);
        active.store (result == kResultOk, std::memory_order_release);
        return result;
    }

    tresult PLUGIN_API setState (IBStream* state) override
    {
        const morvanta::RestoreAnnouncement announcement;
        phraseStep = -1;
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
            sampleRate = setup.sampleRate;
        }

        return result;
    }

    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        // No audio at all: the host only hands over parameter changes, which is safe in any state.
        if (data.numSamples == 0 && data.numInputs == 0 && data.numOutputs == 0)
        {
            findPhraseCuts (data);
            return processor->process (data);
        }

        // maxSamples and sampleSize were written before the activation that published them.
        if (! active.load (std::memory_order_acquire) || data.numSamples < 0 || data.numSamples > maxSamples
            || data.symbolicSampleSize != sampleSize)
        {
            silence (data);
            return kResultFalse;
        }

        if (findPhraseCuts (data) == 0)
            return processor->process (data);

        return data.symbolicSampleSize == Vst::kSample64 ? processInPieces<Vst::Sample64> (data)
                                                         : processInPieces<Vst::Sample32> (data);
    }

private:
    static constexpr int kMaxCuts = 8;
    static constexpr int32 kMaxBuses = 4, kMaxChannels = 16;

    // Where FRAS changes to another whole number inside the block (into cuts, counted in numCuts),
    // and the number it ends the block on. No cuts for queues out of order or buffers beyond the
    // pieces' room: such a block goes through whole, as before.
    int findPhraseCuts (Vst::ProcessData& data) noexcept
    {
        numCuts = 0;
        phraseQueue = -1;
        auto* changes = data.inputParameterChanges;

        if (changes == nullptr)
            return 0;

        Vst::IParamValueQueue* queue = nullptr;

        for (int32 i = 0, n = changes->getParameterCount(); i < n && queue == nullptr; ++i)
        {
            if (auto* q = changes->getParameterData (i); q != nullptr && q->getParameterId() == phraseId)
            {
                queue = q;
                phraseQueue = i;
            }
        }

        if (queue == nullptr)
            return 0;

        int step = phraseStep;
        int32 offset = 0, previousOffset = 0;
        Vst::ParamValue value = 0.0;
        bool ordered = true;

        for (int32 i = 0, n = queue->getPointCount(); i < n; ++i)
        {
            if (queue->getPoint (i, offset, value) != kResultOk || ! std::isfinite (value))
                continue;

            ordered = ordered && offset >= previousOffset;
            previousOffset = offset;
            const auto next = (int) std::lround (std::clamp (value, 0.0, 1.0) * phraseSteps);

            if (next != step && offset > 0 && offset < data.numSamples && numCuts < kMaxCuts
                && (numCuts == 0 || cuts[(size_t) numCuts - 1] < offset))
                cuts[(size_t) numCuts++] = offset;

            step = next;
        }

        phraseStep = step;

        if (! ordered || ! fitsPieces (data.inputs, data.numInputs) || ! fitsPieces (data.outputs, data.numOutputs))
            numCuts = 0;

        return numCuts;
    }

    static bool fitsPieces (const Vst::AudioBusBuffers* buses, int32 numBuses) noexcept
    {
        if (numBuses > 0 && buses == nullptr)
            return false;

        if (numBuses < 0 || numBuses > kMaxBuses)
            return false;

        for (int32 b = 0; b < numBuses; ++b)
            if (buses[b].numChannels < 0 || buses[b].numChannels > kMaxChannels)
                return false;

        return true;
    }

    template <typename Sample>
    static Sample** channelsOf (Vst::AudioBusBuffers& bus) noexcept
    {
        if constexpr (std::is_same_v<Sample, Vst::Sample64>)
            return bus.channelBuffers64;
        else
            return bus.channelBuffers32;
    }

    // The host's buses from `offset` on, in `pieces`, with their channel pointers in `pointers`.
    template <typename Sample>
    using Pointers = std::array<Sample*, (size_t) (kMaxBuses * kMaxChannels)>;

    template <typename Sample>
    static void point (Vst::AudioBusBuffers* pieces, Pointers<Sample>& pointers, Vst::AudioBusBuffers* buses,
                       int32 numBuses, int32 offset) noexcept
    {
        for (int32 b = 0; b < numBuses; ++b)
        {
            pieces[b] = buses[b];
            auto** source = channelsOf<Sample> (buses[b]);
            auto** target = pointers.data() + b * kMaxChannels;

            for (int32 c = 0; c < buses[b].numChannels; ++c)
                target[c] = source != nullptr && source[c] != nullptr ? source[c] + offset : nullptr;

            if constexpr (std::is_same_v<Sample, Vst::Sample64>)
                pieces[b].channelBuffers64 = source != nullptr ? target : nullptr;
            else
                pieces[b].channelBuffers32 = source != nullptr ? target : nullptr;
        }
    }

    template <typename Sample>
    tresult processInPieces (Vst::ProcessData& data) noexcept
    {
        auto* queue = data.inputParameterChanges->getParameterData (phraseQueue);
        std::array<uint64, (size_t) kMaxBuses> silent;
        silent.fill (~uint64 {});
        tresult result = kResultOk;
        int32 firstPoint = 0;
        const int32 numPoints = queue->getPointCount();

        for (int piece = 0; piece <= numCuts; ++piece)
        {
            const bool firstPiece = piece == 0, lastPiece = piece == numCuts;
            const int32 start = firstPiece ? 0 : cuts[(size_t) piece - 1];
            const int32 end = lastPiece ? data.numSamples : cuts[(size_t) piece];

            // FRAS's points in [start, end): the framework takes the last, the phrase of this piece.
            int32 afterPoints = firstPoint;
            int32 offset = 0;
            Vst::ParamValue value = 0.0;

            while (afterPoints < numPoints
                   && (lastPiece || (queue->getPoint (afterPoints, offset, value) == kResultOk && offset < end)))
                ++afterPoints;

            pieceChanges.changes = data.inputParameterChanges;
            pieceChanges.phraseIndex = phraseQueue;
            pieceChanges.firstPiece = firstPiece;
            pieceChanges.phrase.queue = queue;
            pieceChanges.phrase.first = firstPoint;
            pieceChanges.phrase.count = afterPoints - firstPoint;
            pieceChanges.phrase.start = start;
            firstPoint = afterPoints;

            Vst::ProcessData sub = data;
            sub.numSamples = end - start;
            sub.inputParameterChanges = &pieceChanges;

            if (data.inputEvents != nullptr)
            {
                pieceEvents.cut (data.inputEvents, start, end, firstPiece, lastPiece);
                sub.inputEvents = &pieceEvents;
            }

            if (! lastPiece)
            {
                sub.outputParameterChanges = nullptr;
                sub.outputEvents = nullptr;
            }

            if (data.processContext != nullptr)
            {
                pieceContext = advanced (*data.processContext, start, sampleRate);
                sub.processContext = &pieceContext;
            }

            if constexpr (std::is_same_v<Sample, Vst::Sample64>)
            {
                point (pieceInputs.data(), inputs64, data.inputs, data.numInputs, start);
                point (pieceOutputs.data(), outputs64, data.outputs, data.numOutputs, start);
            }
            else
            {
                point (pieceInputs.data(), inputs32, data.inputs, data.numInputs, start);
                point (pieceOutputs.data(), outputs32, data.outputs, data.numOutputs, start);
            }

            sub.inputs = data.numInputs > 0 ? pieceInputs.data() : nullptr;
            sub.outputs = data.numOutputs > 0 ? pieceOutputs.data() : nullptr;

            const auto pieceResult = processor->process (sub);

            if (pieceResult != kResultOk)
                result = pieceResult;

            for (int32 b = 0; b < data.numOutputs; ++b)
                silent[(size_t) b] &= pieceOutputs[(size_t) b].silenceFlags;
        }

        for (int32 b = 0; b < data.numOutputs; ++b)
            data.outputs[b].silenceFlags = silent[(size_t) b];

        return result;
    }

    Vst::IComponent* const component;
    Vst::IAudioProcessor* const processor;
    std::atomic<uint32> references { 1 };
    std::atomic<bool> active { false };
    bool setUp = false;
    int32 maxSamples = 0;
    int32 sampleSize = Vst::kSample32;
    double sampleRate = 0.0;

    // FRAS as the host addresses it, and the whole-number steps of its normalised range.
    const Vst::ParamID phraseId = phraseParamId();
    const double phraseSteps = (double) (morvanta::paramDef (morvanta::P::fras).maxValue
                                         - morvanta::paramDef (morvanta::P::fras).minValue);

    // The audio thread's: the step FRAS is at as far as the host's blocks told (-1: not known), and
    // the pieces of the block being cut, made ready here so that cutting allocates nothing.
    std::atomic<int> phraseStep { -1 };
    int numCuts = 0;
    int32 phraseQueue = -1;
    std::array<int32, (size_t) kMaxCuts> cuts {};
    PieceChanges pieceChanges;
    PieceEvents pieceEvents;
    Vst::ProcessContext pieceContext {};
    std::array<Vst::AudioBusBuffers, (size_t) kMaxBuses> pieceInputs {}, pieceOutputs {};
    Pointers<Vst::Sample32> inputs32 {}, outputs32 {};
    Pointers<Vst::Sample64> inputs64 {}, outputs64 {};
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
        const auto created = inner->createInstance (cid, Vst::IComponent::iid, (void**) &component);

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

        auto* guarded = new GuardedComponent (component, processor);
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
