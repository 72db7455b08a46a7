// libFuzzer target: any bytes as a saved state, restored into two prepared instances that hold
// different sounds. A block is either refused by both, each left exactly as it was, or applied
// whole: then the two end up identical, since nothing they held before may survive a restore.
// An applied state must then play: a held key renders finite audio within the limiter's ceiling.
#include "FuzzSupport.h"

#include <cstdint>
#include <memory>

using namespace morvanta;

namespace
{

constexpr int kBlock = 256;

struct Instance
{
    explicit Instance (int preset, const char* text)
    {
        processor.setRateAndBufferSizeDetails (48000.0, kBlock);
        processor.prepareToPlay (48000.0, kBlock);
        midi.ensureSize (256);

        if (preset > 0)
            processor.loadPreset (preset);

        if (text != nullptr)
            processor.setText (juce::String::fromUTF8 (text), false);

        processor.getStateInformation (baseline);
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restoreBaseline()
    {
        processor.setStateInformation (baseline.getData(), (int) baseline.getSize());

        if (state() != baseline)
            fuzz::fail ("an instance's own saved state does not restore to the same state");
    }

    void play()
    {
        // From a clean start, so what a state sounds like does not depend on earlier inputs.
        processor.prepareToPlay (48000.0, kBlock);

        for (int b = 0; b < 8; ++b)
        {
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), 0);
            else if (b == 6)
                midi.addEvent (juce::MidiMessage::noteOff (1, 57), 100);

            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            fuzz::checkBlock (buffer, kBlock, "an applied state");
        }
    }

    MorvantaProcessor processor;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    juce::MemoryBlock baseline;
};

struct World
{
    World() { fuzz::initialiseJuce(); }

    // The first preset as constructed, and another preset with a text of its own.
    Instance a { 0, nullptr };
    Instance b { 21, "the machine never stops" };
};

World& world()
{
    static World w;
    return w;
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& w = world();
    const int parsesA = w.a.processor.parseCount.load();
    const int parsesB = w.b.processor.parseCount.load();

    w.a.processor.setStateInformation (data, (int) size);
    w.b.processor.setStateInformation (data, (int) size);

    const auto stateA = w.a.state();
    const auto stateB = w.b.state();
    const bool appliedA = w.a.processor.parseCount.load() != parsesA;
    const bool appliedB = w.b.processor.parseCount.load() != parsesB;

    if (appliedA != appliedB)
        fuzz::fail ("the same block was applied to one instance and refused by the other");

    if (! appliedA)
    {
        if (stateA != w.a.baseline || stateB != w.b.baseline)
            fuzz::fail ("a refused block changed the state");

        return 0;
    }

    if (w.a.processor.parseCount.load() != parsesA + 1 || w.b.processor.parseCount.load() != parsesB + 1)
        fuzz::fail ("an applied block was parsed more than once");

    if (stateA != stateB)
        fuzz::fail ("an applied block left part of the previous state behind");

    w.a.play();
    w.a.restoreBaseline();
    w.b.restoreBaseline();
    return 0;
}
