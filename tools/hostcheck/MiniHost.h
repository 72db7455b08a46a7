#pragma once

// Just enough of an LV2 host to run one plugin the way hosts do: the URID map, the options and
// block-length features JUCE's wrapper requires, every port connected, MIDI and a transport
// position in the control sequence. The test suite has a fuller host; an installed tool must not
// depend on it.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvanta::hostcheck
{

struct PortInfo
{
    uint32_t index = 0;
    std::string symbol, name, designation;
    bool isInput = false, isAudio = false, isControl = false, isAtom = false;
    bool optional = false;
    uint32_t minimumSize = 0;
    float defaultValue = 0.0f;
};

struct PluginInfo
{
    std::string uri, name, bundlePath, revision;
    std::vector<PortInfo> ports;
};

class World
{
public:
    // Every bundle on the LV2 path (LV2_PATH honoured), as hosts load them.
    static std::unique_ptr<World> installed();
    // Only the bundle in `directory`.
    static std::unique_ptr<World> forBundle (const std::string& directory);

    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    const LilvPlugin* findPlugin (const char* uri) const;
    PluginInfo describe (const LilvPlugin* plugin) const;
    LilvWorld* lilv() const { return world; }

    LV2_URID map (const char* uri);
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    World();

    LilvWorld* world = nullptr;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris;
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};

class Instance
{
public:
    Instance (World& world, const LilvPlugin* plugin, double sampleRate, uint32_t maxBlockLength);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    void activate();
    void deactivate();

    // Events for the next run(); frame is the offset into that block. A transport change goes
    // into the block after these, at its start, as hosts that send positions only on change do.
    void noteOn (uint32_t frame, int note, int velocity);
    void noteOff (uint32_t frame, int note);
    void startTransport (double bpm);

    void run (uint32_t frames);

    size_t numOutputs() const { return audioOut.size(); }
    const float* output (size_t channel) const { return audioOut.at (channel).data(); }
    float latency() const { return latencyValue; } // NaN until the plugin writes it
    const PluginInfo& info() const { return pluginInfo; }

private:
    struct Event
    {
        uint32_t frame;
        LV2_URID type;
        std::vector<uint8_t> body;
    };

    void queue (uint32_t frame, LV2_URID type, const void* body, uint32_t size);
    void queuePosition();

    World& world;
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
    std::vector<float> controls;
    float latencyValue;

    LV2_Atom_Forge forge {};
    std::vector<Event> pending;
    double bpm = 120.0, beat = 0.0;
    int64_t frame = 0;
    bool rolling = false, positionDue = false;

    LilvInstance* instance = nullptr;
    bool active = false;
};

} // namespace morvanta::hostcheck
