#pragma once

// One plugin instance as the validation checks see it, whatever format carries it: a host that
// prepares it, feeds it notes, automation at sample offsets, a transport and audio input, renders
// blocks, and saves and restores its own state block. Every process() goes through the audit of
// the audio thread and the output check of Validation.h.

#include "Validation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvanta::validation
{

enum class Format { lv2, vst3 };

std::string nameOf (Format format);

class PluginUnderTest
{
public:
    virtual ~PluginUnderTest() = default;

    // Activation for a rate and a largest block; release() is its pair.
    virtual void prepare (double sampleRate, uint32_t maxBlockLength) = 0;
    virtual void release() = 0;

    // Events for the next process(); frame is the offset into that block.
    virtual void noteOn (uint32_t frame, int note, int velocity) = 0;
    virtual void noteOff (uint32_t frame, int note) = 0;
    virtual void controller (uint32_t frame, int number, int value) = 0;

    // Automation as hosts send it: by the parameter's place in the host's list, normalised, and
    // not necessarily sane (past the ends, not finite).
    virtual size_t numParameters() const = 0;
    virtual void setParameter (uint32_t frame, size_t index, float normalised) = 0;
    // A parameter by its id in the plugin's own units, as a session sets it up.
    virtual void setParameter (uint32_t frame, const std::string& id, float value) = 0;

    virtual void startTransport() = 0;
    virtual void stopTransport() = 0;
    virtual void setTempo (double bpm) = 0;
    virtual void locate (double beat) = 0;
    virtual void setMeter (float beatsPerBar, int beatUnit) = 0;

    virtual size_t numInputs() const = 0;
    virtual float* input (size_t channel) = 0; // maxBlockLength samples
    virtual size_t numOutputs() const = 0;
    virtual const float* output (size_t channel) const = 0;

    // Renders one block, audited, and adds its output to the signal check.
    void process (uint32_t frames);

    virtual float latency() = 0;

    // The plugin's own state block, the same in every format, saved and restored the way the
    // format's hosts do it (LV2: the state interface; VST3: the component's state through JUCE's
    // host), so a block that reaches the plugin here reaches it from a host's project.
    virtual std::vector<uint8_t> state() = 0;
    virtual void setState (const std::vector<uint8_t>& block) = 0;

    // Why process() cannot be held free of allocation in this format yet; empty when it can.
    virtual std::string knownAllocationFault() const { return {}; }

    lv2test::SignalCheck signal;
    lv2test::RunAudit audit;

protected:
    virtual void render (uint32_t frames) = 0; // brackets the plugin's call with lv2test's counters
};

// The factory presets as state blocks (read through the LV2 harness: both formats save the same
// block), so any format can be set to any of them.
size_t numPresets();
std::vector<uint8_t> presetBlock (size_t index);

// A new instance of the format's build, not yet prepared.
std::unique_ptr<PluginUnderTest> newPlugin (Format format);

// The formats this executable holds to the shared checks.
std::vector<Format> formatsUnderTest();

// Adds a failure for each fault the plugin's checks saw: output, waits, and allocations unless
// the format has a known allocation fault (the allocation check reports that one on its own).
void expectClean (const PluginUnderTest& plugin);

// The channels of the last process(), appended to `into` (interleaved per frame).
void appendOutput (const PluginUnderTest& plugin, uint32_t frames, std::vector<float>& into);

} // namespace morvanta::validation
