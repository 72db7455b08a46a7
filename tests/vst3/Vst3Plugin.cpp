// The VST3 bundle as a host holds it to the shared checks: created, prepared, released and saved
// through JUCE's VST3 hosting, while each block goes straight to the component's process() with
// the host's own event list and parameter queues, so automation lands at its sample offsets and
// the audit counts the plugin's call alone, not JUCE's host around it.

#include "AllocCounter.h"
#include "BundleFixture.h"
#include "LockCounter.h"
#include "PluginUnderTest.h"
#include "Vst3Host.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <cmath>
#include <stdexcept>

namespace morvanta::validation
{
namespace
{

using namespace Steinberg;

// Host-owned objects: reference counting is the owner's business.
template <typename Interface>
struct Unshared : public Interface
{
    // Answers only for the one interface it implements and for FUnknown, handing out this; any
    // other id gets null and kNoInterface.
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

    // Reference counts are fixed at 1 and nothing is deleted through them, so each object lives
    // exactly as long as the Vst3Plugin member that holds it, and it must outlive every process()
    // call that sees it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// One parameter's automation for one block. Each point is a (sample offset, normalised value)
// pair, and the plugin gets the points in the order setParameter appended them; nothing sorts
// them.
struct Queue final : Unshared<Vst::IParamValueQueue>
{
    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;

        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    // The plugin may only read these queues; any attempt to add a point is refused.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

// The queues are created only in the constructor, and used holds pointers into that vector; the
// pointers stay valid because the vector is never resized afterwards.
struct Changes final : Unshared<Vst::IParameterChanges>
{
    std::vector<Queue> queues;        // one per parameter, in the host's order
    std::vector<Queue*> used;         // those with points this block

    // The plugin sees only the queues that gained points this block, in the order each got its
    // first point, so untouched parameters carry no change.
    int32 PLUGIN_API getParameterCount() override { return (int32) used.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) used.size() ? used[(size_t) index] : nullptr;
    }
    // Output parameter changes are refused with null.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

// A read-only event list for one block; render() sorts it by sample offset before process() and
// clears it afterwards.
struct Events final : Unshared<Vst::IEventList>
{
    std::vector<Vst::Event> events;

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;

        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }
};

class Vst3Plugin final : public PluginUnderTest
{
public:
    // A failed creation becomes an exception, so every constructed object holds an instance.
    Vst3Plugin() : hosted (vst3test::newPlugin())
    {
        if (hosted == nullptr)
            throw std::runtime_error ("the host cannot create the VST3 plugin");

        // JUCE exposes the wrapped IComponent only through its extensions visitor; no reference is
        // taken on the pointer here.
        struct ComponentOf final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
            Vst::IComponent* found = nullptr;
        } visitor;
        hosted->getExtensions (visitor);
        component = visitor.found;

        // The IAudioProcessor reference obtained here is the one the destructor releases. Blocks
        // and latency go to this interface directly rather than through JUCE's processBlock.
        if (component == nullptr || component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk)
            throw std::runtime_error ("the VST3 plugin has no audio processor");

        // The parameters' ids as hosts address them, and which of the plugin's ids each is.
        for (auto* p : hosted->getParameters())
        {
            auto* hostedParameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);

            // Each hosted parameter whose display name equals an expected label gets a queue, an
            // id and a range at the same index, so queues, ids and ranges stay parallel; a
            // parameter matching no label gets no index at all.
            for (const auto& e : lv2test::expectedParameters())
            {
                if (hostedParameter != nullptr && p->getName (1024) == juce::String::fromUTF8 (e.label))
                {
                    changes.queues.emplace_back();
                    // The host-facing ParamID is parsed from the string JUCE reports for the
                    // parameter.
                    changes.queues.back().id = (Vst::ParamID) hostedParameter->getParameterID().getLargeIntValue();
                    ids.push_back (e.id);
                    ranges.emplace_back ((float) e.minimum, (float) e.maximum);
                }
            }
        }

        // Buses are enabled here, before prepare() reads the component's input bus count.
        hosted->enableAllBuses();
    }

    ~Vst3Plugin() override
    {
        // The processor reference is dropped first, while the hosted instance that owns the
        // component still exists.
        processor->release();
        hosted->releaseResources();
    }

    void prepare (double sampleRate, uint32_t maxBlockLength) override
    {
        hosted->prepareToPlay (sampleRate, (int) maxBlockLength);
        rate = sampleRate;

        // A block's points can be queued without growing the vector, up to the reserved count; for
        // a 512-frame block each queue holds 512 / 32 + 64 = 80 points.
        for (auto& q : changes.queues)
            q.points.reserve (maxBlockLength / 32 + 64);

        // used never holds more than one pointer per queue, so this reservation is never exceeded.
        changes.used.reserve (changes.queues.size());
        events.events.reserve (4096);

        outs.assign (2, std::vector<float> (maxBlockLength));
        // Stereo input buffers exist only when the component declares an audio input bus;
        // otherwise numInputs() is 0 and render() passes no input bus.
        ins.assign (component->getBusCount (Vst::kAudio, Vst::kInput) > 0 ? 2 : 0, std::vector<float> (maxBlockLength));
        audit.startWith (maxBlockLength);
        settling = 2; // the framework's first blocks after activation set up its own buffers
    }

    void release() override { hosted->releaseResources(); }

    void noteOn (uint32_t frame, int note, int velocity) override
    {
        // The velocity range 0..127 becomes 0..1, so 100 gives about 0.787. The event uses channel
        // 0, no tuning, no length and note id -1, which addresses the note by pitch.
        Vst::Event e {};
        e.sampleOffset = (int32) frame;
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn = { 0, (int16) note, 0.0f, (float) velocity / 127.0f, 0, -1 };
        events.events.push_back (e);
    }

    void noteOff (uint32_t frame, int note) override
    {
        Vst::Event e {};
        e.sampleOffset = (int32) frame;
        e.type = Vst::Event::kNoteOffEvent;
        // Release velocity is 0 and note id -1, matching the note-ons above.
        e.noteOff = { 0, (int16) note, 0.0f, -1, 0.0f };
        events.events.push_back (e);
    }

    // VST3 has no MIDI bytes; a controller comes as the legacy event the framework turns into one.
    void controller (uint32_t frame, int number, int value) override
    {
        Vst::Event e {};
        e.sampleOffset = (int32) frame;
        // The fields are controller number, channel 0, value, and an unused second value.
        e.type = Vst::Event::kLegacyMIDICCOutEvent;
        e.midiCCOut = { (uint8) number, 0, (int8) value, 0 };
        events.events.push_back (e);
    }

    // Counts only the parameters matched to an expected label in the constructor, not every hosted
    // parameter.
    size_t numParameters() const override { return changes.queues.size(); }

    void setParameter (uint32_t frame, size_t index, float normalised) override
    {
        // at() throws std::out_of_range for an index past the matched parameters.
        auto& q = changes.queues.at (index);

        // The first point in a block enrols the queue in used, so each queue appears there once
        // however many points it gets.
        if (q.points.empty())
            changes.used.push_back (&q);

        q.points.emplace_back ((int32) frame, (Vst::ParamValue) normalised);
    }

    // The session's set-up values are ends and menu entries of linear ranges.
    void setParameter (uint32_t frame, const std::string& id, float value) override
    {
        // A linear lookup by the plugin's own id, then a linear map into 0..1: 0.5 on a range of
        // 0..2 gives 0.25. An unknown id throws.
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return setParameter (frame, i, (value - ranges[i].first) / (ranges[i].second - ranges[i].first));

        throw std::invalid_argument ("no parameter " + id);
    }

    void startTransport() override { playing = true; }
    void stopTransport() override { playing = false; }
    void setTempo (double bpm) override { tempo = bpm; }
    void locate (double beat) override
    {
        this->beat = beat;
        // The sample position follows from the beat at the current tempo and rate: beat 8 at 120
        // BPM and 48000 Hz gives 8 * 60 / 120 * 48000 = 192000. A later tempo change does not
        // rescale it.
        samples = (int64) (beat * 60.0 / tempo * rate);
    }
    void setMeter (float beatsPerBar, int beatUnit) override
    {
        // A fractional beats-per-bar is truncated, so 7.5 becomes 7.
        numerator = (int32) beatsPerBar;
        denominator = beatUnit;
    }

    size_t numInputs() const override { return ins.size(); }
    float* input (size_t channel) override { return ins.at (channel).data(); }
    size_t numOutputs() const override { return outs.size(); }
    const float* output (size_t channel) const override { return outs.at (channel).data(); }

    // Read from the processor interface directly on each call.
    float latency() override { return (float) processor->getLatencySamples(); }

    std::vector<uint8_t> state() override
    {
        // The bytes are the component state with JUCE's trailer removed, so they compare directly
        // with the LV2 build's saved block.
        const auto block = vst3test::pluginBlock (*hosted);
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    void setState (const std::vector<uint8_t>& block) override
    {
        // The block goes back as the whole component state, with no trailer.
        vst3test::restorePluginBlock (*hosted, juce::MemoryBlock (block.data(), block.size()));
    }

    // JUCE 7.0.5's JuceVST3Component::processAudio (juce_VST3_Wrapper.cpp:3595) maps the host's
    // buffers through ClientBufferMapperData::setUpInputChannels, which copies each input bus's
    // DynamicChannelMapping by value (juce_VST3Common.h:693) and with it the std::vector<int> of
    // its channel order: 8 bytes new and delete per block, for every input bus, enabled or not.
    // Neither the host's calls nor the plugin's entry can steer around it short of replacing the
    // wrapper's process(); a framework that takes the mapping by reference ends it.
    std::string knownAllocationFault() const override
    {
        return "JUCE 7.0.5's VST3 wrapper allocates and frees once in every process(), in "
               "JuceVST3Component::processAudio, before the processor is reached";
    }

protected:
    void render (uint32_t frames) override
    {
        // Output always has two channels; when the component has no audio input, the input
        // pointers are null and the input bus is empty.
        float* outputs[] { outs[0].data(), outs[1].data() };
        float* inputs[] { ins.empty() ? nullptr : ins[0].data(), ins.empty() ? nullptr : ins[1].data() };
        Vst::AudioBusBuffers output {}, input {};
        output.numChannels = 2;
        output.channelBuffers32 = outputs;
        input.numChannels = ins.empty() ? 0 : 2;
        input.channelBuffers32 = inputs;

        Vst::ProcessContext context {};
        // Every field these flags mark valid is filled below; kPlaying is the only flag that
        // follows the transport.
        context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid
                      | Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kBarPositionValid
                      | (playing ? Vst::ProcessContext::kPlaying : 0u);
        context.sampleRate = rate;
        context.tempo = tempo;
        context.timeSigNumerator = numerator;
        context.timeSigDenominator = denominator;
        context.projectTimeSamples = samples;
        context.projectTimeMusic = beat;
        // The bar length is counted in quarter notes: 6/8 gives 6 * 4 / 8 = 3, so at beat 7 the
        // bar started at beat 6.
        const double barLength = numerator * 4.0 / denominator;
        context.barPositionMusic = std::floor (beat / barLength) * barLength;

        // The sort is stable, so events at the same offset keep their queued order, such as a
        // note-off queued before a note-on on the same frame.
        std::stable_sort (events.events.begin(), events.events.end(),
                          [] (const auto& a, const auto& b) { return a.sampleOffset < b.sampleOffset; });

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = (int32) frames;
        data.numInputs = ins.empty() ? 0 : 1;
        data.numOutputs = 1;
        data.inputs = ins.empty() ? nullptr : &input;
        data.outputs = &output;
        data.inputEvents = &events;
        data.inputParameterChanges = &changes;
        data.processContext = &context;

        // The choice is made before the decrement: with settling at 2, the first two blocks after
        // prepare() are not counted and the third is.
        const bool counted = settling == 0;
        settling = std::max (0, settling - 1);

        if (counted)
        {
            lockcounter::start();
            alloccounter::start();
        }

        // Only this call lies inside the counting window, so JUCE's host-side code around it is
        // outside the audit.
        processor->process (data);

        if (counted)
        {
            alloccounter::stop();
            lockcounter::stop();
        }
        else
        {
            lockcounter::start(); // what the settling blocks did is not counted
            alloccounter::start();
            alloccounter::stop();
            lockcounter::stop();
        }

        // Clearing the events and emptying used means the next block starts with no changes; only
        // queues listed in used can hold points, so the others need no clearing.
        events.events.clear();

        for (auto* q : changes.used)
            q->points.clear();

        changes.used.clear();

        // The transport advances after process(), so each block's context shows that block's first
        // sample; 512 frames at 48000 Hz and 120 BPM add about 0.0213 beats.
        if (playing)
        {
            beat += frames / rate * tempo / 60.0;
            samples += frames;
        }
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> hosted;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    std::vector<std::string> ids;
    std::vector<std::pair<float, float>> ranges;

    Events events;
    Changes changes;
    std::vector<std::vector<float>> outs, ins;
    int settling = 0;

    double rate = 48000.0, tempo = 120.0, beat = 0.0;
    int64 samples = 0;
    int32 numerator = 4, denominator = 4;
    bool playing = false;
};

} // namespace

std::vector<Format> formatsUnderTest()
{
    // This test binary checks only the VST3 format.
    return { Format::vst3 };
}

std::unique_ptr<PluginUnderTest> newPlugin (Format format)
{
    if (format != Format::vst3)
        throw std::invalid_argument ("the LV2 bundle is held to the shared checks by morvanta_lv2_tests");

    return std::make_unique<Vst3Plugin>();
}

} // namespace morvanta::validation
