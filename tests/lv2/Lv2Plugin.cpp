#include "Lv2Plugin.h"

#include <cmath>
#include <stdexcept>

namespace morvanta::validation
{
namespace
{

using namespace lv2test;

class Lv2Plugin final : public PluginUnderTest
{
public:
    void prepare (double sampleRate, uint32_t maxBlockLength) override
    {
        // The rate and the largest block are fixed when an LV2 plugin is instantiated.
        if (instance == nullptr || instance->sampleRate() != sampleRate || instance->maxBlockLength() < maxBlockLength)
        {
            instance.reset();
            instance = std::make_unique<Instance> (world(), plugin(), sampleRate, maxBlockLength);
            audit.watch (*instance);
        }

        instance->activate();
    }

    void release() override { instance->deactivate(); }

    void noteOn (uint32_t frame, int note, int velocity) override { instance->noteOn (frame, note, velocity); }
    void noteOff (uint32_t frame, int note) override { instance->noteOff (frame, note); }
    void controller (uint32_t frame, int number, int value) override { instance->controller (frame, number, value); }

    size_t numParameters() const override { return info().parameters.size(); }

    void setParameter (uint32_t frame, size_t index, float normalised) override
    {
        const auto& p = info().parameters.at (index);
        const float lo = p.minimum.value_or (0.0f), hi = p.maximum.value_or (1.0f);
        instance->setParameter (frame, p.id, lo + normalised * (hi - lo));
    }

    void setParameter (uint32_t frame, const std::string& id, float value) override
    {
        instance->setParameter (frame, id, value);
    }

    void startTransport() override { instance->transport().start(); }
    void stopTransport() override { instance->transport().stop(); }
    void setTempo (double bpm) override { instance->transport().setTempo (bpm); }
    void locate (double beat) override { instance->transport().locate (beat); }
    void setMeter (float beatsPerBar, int beatUnit) override { instance->transport().setMeter (beatsPerBar, beatUnit); }

    size_t numInputs() const override { return instance->numInputs(); }
    float* input (size_t channel) override { return instance->input (channel); }
    size_t numOutputs() const override { return instance->numOutputs(); }
    const float* output (size_t channel) const override { return instance->output (channel); }

    float latency() override { return instance->latency(); }

    std::vector<uint8_t> state() override
    {
        const auto property = instance->saveState().property (stateStringKey);

        if (! property)
            throw std::runtime_error ("the LV2 state has no StateString");

        const auto block = decodeBlockText (property->asString());

        if (! block)
            throw std::runtime_error ("the LV2 StateString does not decode");

        return *block;
    }

    void setState (const std::vector<uint8_t>& block) override
    {
        instance->restoreState (State::fromLiterals (world(), pluginUri, { { stateStringKey, encodeBlockText (block), {} } }));
    }

protected:
    void render (uint32_t frames) override { instance->run (frames); } // the run hooks count

public:
    Instance& instanceRef() { return *instance; }

private:
    std::unique_ptr<Instance> instance;
};

} // namespace

size_t numPresets()
{
    return info().presets.size();
}

std::vector<uint8_t> presetBlock (size_t index)
{
    Lv2Plugin reader;
    reader.prepare (48000.0, 64);
    reader.instanceRef().restoreState (State::fromPreset (world(), info().presets.at (index).uri));
    return reader.state();
}

std::unique_ptr<PluginUnderTest> newLv2Plugin()
{
    return std::make_unique<Lv2Plugin>();
}

} // namespace morvanta::validation
