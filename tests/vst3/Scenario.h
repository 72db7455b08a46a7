#pragma once

// One performance both hosts play: notes at sample offsets, parameter changes in the plugin's own
// units, a transport rolling at 120 BPM from the first sample. Parameter changes land at the start
// of the block they fall in, which is where both formats' wrappers apply them.

#include <Instance.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>
#include <vector>

namespace morvanta::vst3test
{

struct ScenarioEvent
{
    enum class Kind { noteOn, noteOff, parameter };

    int sample = 0;
    Kind kind = Kind::noteOn;
    int note = 0, velocity = 0;
    std::string id; // a parameter's id (the LV2 URI's last part)
    float value = 0.0f;
};

struct Scenario
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int length = 0; // samples
    std::vector<ScenarioEvent> events;
};

// Two seconds: a note held across parameter changes of every kind, a second note after it.
Scenario standardScenario (double sampleRate, int blockSize);

struct Rendered
{
    std::vector<float> left, right;
};

// Each starts from a fresh instance, restored from `state` first when given.
Rendered renderLv2 (const Scenario& scenario, const juce::MemoryBlock* state = nullptr);
Rendered renderVst3 (const Scenario& scenario, const juce::MemoryBlock* state = nullptr);

// The state block the LV2 build saves (its StateString decoded), and a state carrying `block`.
juce::MemoryBlock lv2Block (lv2host::Instance& instance);
lv2host::State lv2StateWith (const juce::MemoryBlock& block);

// Where two renderings first differ, -1 if they are the same sample for sample.
int firstDifference (const Rendered& a, const Rendered& b);

} // namespace morvanta::vst3test
