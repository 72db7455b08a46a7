#pragma once

// The host's world: the URI table every instance shares, the lilv world a bundle is loaded into,
// and what the bundle's description says about a plugin, read back the way hosts read it.

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvanta::lv2host
{

// URIDs start at 1 and never change or go away, so an unmapped string stays valid for as long as
// the map lives. Plugins may map from any thread.
class UridMap
{
public:
    UridMap();
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    LV2_URID map (const std::string& uri) { return map (uri.c_str()); }
    const char* unmap (LV2_URID urid) const; // nullptr for an unknown URID

    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    mutable std::mutex lock;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // a deque never moves its elements
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};

struct ScalePoint
{
    std::string label;
    float value = 0.0f;
};

struct PortInfo
{
    uint32_t index = 0;
    std::string symbol, name;
    bool isInput = false, isOutput = false;
    bool isAudio = false, isControl = false, isAtom = false;
    std::string groupUri, groupName, designation;
    std::vector<std::string> supports;   // atom:supports
    std::vector<std::string> properties; // lv2:portProperty
    uint32_t minimumSize = 0;            // rsz:minimumSize, 0 when absent
    std::optional<float> defaultValue, minimum, maximum;

    bool hasProperty (const std::string& uri) const;
    bool supportsType (const std::string& uri) const;
};

// A plugin parameter (lv2:Parameter) listed under patch:writable or patch:readable.
struct ParameterInfo
{
    std::string uri;
    std::string id; // the URI's part after "<plugin URI>:"
    std::string label, range;
    std::optional<float> defaultValue, minimum, maximum;
    std::vector<ScalePoint> scalePoints; // ordered by value
    std::vector<std::string> properties;
    bool writable = false, readable = false;
};

struct PresetInfo
{
    std::string uri, label;
};

struct PluginInfo
{
    std::string uri, name;
    std::string classUri, classLabel;
    std::string bundlePath, libraryPath;
    std::string maintainerName, maintainerHomepage, maintainerMbox;
    std::string revision; // doap:release [ doap:revision ]
    std::optional<int> minorVersion, microVersion;
    std::vector<std::string> requiredFeatures, optionalFeatures, extensionData;
    std::vector<PortInfo> ports;           // by index
    std::vector<ParameterInfo> parameters; // by id (RDF keeps no order)
    std::vector<PresetInfo> presets;       // by URI

    const PortInfo* findPort (const std::string& symbol) const;
    const PortInfo* findPortByDesignation (const std::string& designationUri) const;
    const ParameterInfo* findParameter (const std::string& id) const;
};

class World
{
public:
    // Loads only the bundle in `directory`, plus the LV2 core vocabulary so plugin classes resolve.
    static std::unique_ptr<World> forBundle (const std::string& directory);

    // Loads every bundle on the LV2 path (LV2_PATH, or lilv's default), as hosts do.
    static std::unique_ptr<World> installed();

    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    const LilvPlugin* findPlugin (const std::string& uri) const; // nullptr when absent
    PluginInfo describe (const LilvPlugin* plugin) const;
    std::vector<std::string> pluginUris() const;

    LilvWorld* lilv() const { return world; }
    UridMap& urids() { return uridMap; }

private:
    World();

    LilvWorld* world = nullptr;
    UridMap uridMap;
};

} // namespace morvanta::lv2host
