#include "Scenario.h"

#include "BundleFixture.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace morvanta::vst3test
{

using Kind = ScenarioEvent::Kind;

Scenario standardScenario (double sampleRate, int blockSize)
{
    Scenario s;
    s.sampleRate = sampleRate;
    s.blockSize = blockSize;
    s.length = (int) (2.0 * sampleRate);

    const auto at = [sampleRate] (double seconds, int offset) { return (int) (seconds * sampleRate) + offset; };
    const auto param = [] (int sample, const char* id, float value)
    {
        return ScenarioEvent { sample, Kind::parameter, 0, 0, id, value };
    };

    s.events = {
        { at (0.0, 37), Kind::noteOn, 57, 100, {}, 0 },
        param (at (0.25, 0), "vol", -6.0f),
        param (at (0.4, 3), "melody", 2.0f),
        param (at (0.6, 0), "ekomix", 0.35f),
        param (at (0.8, 11), "root", 55.0f),
        param (at (0.9, 0), "kor", 1.0f),
        param (at (1.0, 5), "crush", 0.25f),
        { at (1.2, 101), Kind::noteOff, 57, 0, {}, 0 },
        { at (1.3, 7), Kind::noteOn, 62, 80, {}, 0 },
        param (at (1.5, 0), "play", 1.0f),
        { at (1.8, 333), Kind::noteOff, 62, 0, {}, 0 },
    };

    return s;
}

namespace
{

const lv2test::ExpectedParameter& expected (const std::string& id)
{
    for (const auto& e : lv2test::expectedParameters())
        if (id == e.id)
            return e;

    throw std::invalid_argument ("no parameter " + id);
}

// The scenario's parameters all have linear ranges, so both wrappers map them the same way.
float normalised (const std::string& id, float value)
{
    const auto& e = expected (id);
    const auto minimum = (float) e.minimum, maximum = (float) e.maximum;
    return (value - minimum) / (maximum - minimum);
}

template <typename Fn>
void forEachBlock (const Scenario& s, Fn&& fn)
{
    for (int start = 0; start < s.length; start += s.blockSize)
    {
        const int n = std::min (s.blockSize, s.length - start);
        std::vector<const ScenarioEvent*> due;

        for (const auto& e : s.events)
            if (e.sample >= start && e.sample < start + n)
                due.push_back (&e);

        fn (start, n, due);
    }
}

} // namespace

Rendered renderLv2 (const Scenario& s, const juce::MemoryBlock* state)
{
    auto instance = lv2test::newInstance (s.sampleRate, (uint32_t) s.blockSize);

    if (state != nullptr)
        instance->restoreState (lv2StateWith (*state));

    auto& transport = instance->transport();
    transport.sendEveryBlock (true);
    transport.setTempo (120.0);
    transport.start();

    Rendered out;

    forEachBlock (s, [&] (int start, int n, const std::vector<const ScenarioEvent*>& due)
    {
        for (const auto* e : due)
        {
            const auto frame = (uint32_t) (e->sample - start);

            switch (e->kind)
            {
                case Kind::noteOn:    instance->noteOn (frame, e->note, e->velocity); break;
                case Kind::noteOff:   instance->noteOff (frame, e->note); break;
                case Kind::parameter: instance->setParameter (0, e->id, e->value); break;
            }
        }

        instance->run ((uint32_t) n);
        out.left.insert (out.left.end(), instance->output (0), instance->output (0) + n);
        out.right.insert (out.right.end(), instance->output (1), instance->output (1) + n);
    });

    return out;
}

Rendered renderVst3 (const Scenario& s, const juce::MemoryBlock* state)
{
    auto plugin = newPlugin (s.sampleRate, s.blockSize);

    if (plugin == nullptr)
        return {};

    if (state != nullptr)
        restorePluginBlock (*plugin, *state);

    std::map<std::string, juce::AudioProcessorParameter*> byId;

    for (const auto& e : s.events)
        if (e.kind == Kind::parameter)
            byId[e.id] = parameterNamed (*plugin, juce::String::fromUTF8 (expected (e.id).label));

    HostPlayHead playHead (s.sampleRate, 120.0);
    playHead.start();
    plugin->setPlayHead (&playHead);
    plugin->setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
    plugin->prepareToPlay (s.sampleRate, s.blockSize);

    juce::AudioBuffer<float> buffer (2, s.blockSize);
    juce::MidiBuffer midi;
    Rendered out;

    forEachBlock (s, [&] (int start, int n, const std::vector<const ScenarioEvent*>& due)
    {
        midi.clear();

        for (const auto* e : due)
        {
            const int frame = e->sample - start;

            switch (e->kind)
            {
                case Kind::noteOn:
                    midi.addEvent (juce::MidiMessage::noteOn (1, e->note, (juce::uint8) e->velocity), frame);
                    break;
                case Kind::noteOff:
                    midi.addEvent (juce::MidiMessage::noteOff (1, e->note), frame);
                    break;
                case Kind::parameter:
                    if (auto* p = byId[e->id])
                        p->setValue (normalised (e->id, e->value));
                    else
                        ADD_FAILURE() << "no parameter " << e->id;
                    break;
            }
        }

        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        playHead.advance (n);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    });

    plugin->releaseResources();
    return out;
}

juce::MemoryBlock lv2Block (lv2host::Instance& instance)
{
    const auto state = instance.saveState();
    const auto property = state.property (lv2test::stateStringKey);

    if (! property)
    {
        ADD_FAILURE() << "the LV2 state has no StateString";
        return {};
    }

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (property->asString()))
        ADD_FAILURE() << "the LV2 StateString does not decode";

    return block;
}

lv2host::State lv2StateWith (const juce::MemoryBlock& block)
{
    return lv2host::State::fromLiterals (lv2test::world(), lv2test::pluginUri,
                                         { { lv2test::stateStringKey, block.toBase64Encoding().toStdString(), {} } });
}

int firstDifference (const Rendered& a, const Rendered& b)
{
    if (a.left.size() != b.left.size() || a.right.size() != b.right.size())
        return 0;

    for (size_t i = 0; i < a.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return (int) i;

    return -1;
}

} // namespace morvanta::vst3test
