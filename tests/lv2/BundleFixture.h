#pragma once

#include <Instance.h>
#include <Lv2Host.h>
#include <StateBlock.h>

#include <memory>
#include <string>
#include <vector>

namespace morvanta::lv2test
{

using namespace morvanta::lv2host;

inline const std::string pluginUri = "https://trundelvik.audio/plugins/morvanta";
inline const std::string stateStringKey = pluginUri + ":StateString";

// The bundle under test: MORVANTA_BUNDLE_DIR if set, else the one this build produced.
std::string bundleDir();

// One world for the whole run, loaded with just the bundle under test.
World& world();
const LilvPlugin* plugin();
const PluginInfo& info();

// An activated instance.
std::unique_ptr<Instance> newInstance (double sampleRate = 48000.0, uint32_t maxBlockLength = 512);

// The state document inside a saved state; fails the current test if it cannot be read.
StateXml stateXml (const State& state);
StateXml stateXml (Instance& instance);

enum class Kind { choice, integer, real, toggle };

struct ExpectedParameter
{
    const char* id;
    const char* label;
    Kind kind;
    double minimum, maximum, defaultValue;
    std::vector<std::string> choices; // for choices: the scale point labels by index
};

const std::vector<ExpectedParameter>& expectedParameters();

} // namespace morvanta::lv2test
