#pragma once

// A running plugin with every port connected, fed per block the way a host feeds it: queued
// events (MIDI, transport positions, parameter changes) go into the control input sequence with
// their frame offsets, then run() processes one block.

#include "Lv2Host.h"
#include "State.h"
#include "Transport.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace morvanta::lv2host
{

struct OutputEvent
{
    uint32_t frame = 0;
    std::string type;          // the atom type's URI
    std::vector<uint8_t> body; // the atom body
};

struct ParameterChange
{
    std::string id;
    float value = 0.0f;
};

class Instance
{
public:
    // Instantiates with the features the plugin requires (urid map and unmap, options with the
    // block lengths, bounded block length) and connects every port. Throws on failure.
    Instance (World& world, const LilvPlugin* plugin, double sampleRate, uint32_t maxBlockLength);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    void activate();
    void deactivate();

    // Events for the next run(); frame is the offset into that block.
    void noteOn (uint32_t frame, int note, int velocity, int channel = 1); // channel 1..16
    void noteOff (uint32_t frame, int note, int channel = 1);
    void controller (uint32_t frame, int number, int value, int channel = 1);
    void midi (uint32_t frame, std::initializer_list<uint8_t> bytes);
    void midi (uint32_t frame, const std::vector<uint8_t>& bytes);
    void position (uint32_t frame, const Position& pos);
    void setParameter (uint32_t frame, const std::string& id, float value); // patch:Set, own units
    void setParameterUri (uint32_t frame, const std::string& uri, float value);
    // patch:Get for one parameter, or for all of them when id is empty.
    void requestParameters (uint32_t frame, const std::string& id = {});
    void clearEvents() { pending.clear(); }

    // Once used, the transport sends its position at the start of each block where it changed.
    Transport& transport() { return hostTransport; }

    size_t numInputs() const { return audioIn.size(); }
    size_t numOutputs() const { return audioOut.size(); }
    float* input (size_t channel) { return audioIn.at (channel).data(); } // maxBlockLength samples
    const float* output (size_t channel) const { return audioOut.at (channel).data(); }

    void run (uint32_t frames);

    // Control input ports such as freeWheeling and enabled; throws for an unknown symbol.
    void setControl (const std::string& symbol, float value);
    float control (const std::string& symbol) const;

    float latency() const { return latencyValue; } // NaN until the plugin writes it
    std::vector<OutputEvent> outputEvents() const;  // from the last run()
    std::vector<ParameterChange> outputParameterChanges() const;
    // How much of the output sequence the host offers the plugin each run (at most what was
    // allocated); 0 offers all of it.
    void setOutputCapacity (uint32_t bytes) { outputCapacity = bytes; }

    // Called right before and right after the plugin's run(), nothing else in between.
    using RunHook = void (*)();
    void setRunHooks (RunHook before, RunHook after);

    State saveState();
    void restoreState (const State& state);

    double sampleRate() const { return rate; }
    uint32_t maxBlockLength() const { return maxBlock; }
    const PluginInfo& info() const { return pluginInfo; }
    LilvInstance* lilv() const { return instance; }

private:
    struct PendingEvent
    {
        uint32_t frame;
        LV2_URID type;
        std::vector<uint8_t> body;
    };

    struct ControlInput
    {
        std::string symbol;
        float value;
    };

    void queue (uint32_t frame, LV2_URID type, const uint8_t* body, uint32_t size);
    void queueForged (uint32_t frame, const std::vector<uint8_t>& atomBuffer);
    void writeInputSequence();
    LV2_URID urid (const char* uri) { return world.urids().map (uri); }

    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

    World& world;
    const LilvPlugin* plugin;
    PluginInfo pluginInfo;
    double rate;
    uint32_t maxBlock;

    int32_t minBlockOption = 0, maxBlockOption = 0, nominalBlockOption = 0, sequenceSizeOption = 0;
    float sampleRateOption = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint64_t> atomIn, atomOut; // 64-bit words keep the sequences aligned
    uint32_t outputCapacity = 0;
    std::vector<ControlInput> controls;
    std::vector<float> unusedOutputs;
    float latencyValue;

    LV2_Atom_Forge forge {};
    std::vector<PendingEvent> pending;
    Transport hostTransport;

    LilvInstance* instance = nullptr;
    bool active = false;
    RunHook beforeRun = nullptr, afterRun = nullptr;
};

} // namespace morvanta::lv2host
