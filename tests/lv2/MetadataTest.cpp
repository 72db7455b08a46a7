// What a host learns about the plugin from the bundle before it runs anything.

#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace morvanta::lv2test
{
namespace
{

const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
const std::string atom = "http://lv2plug.in/ns/ext/atom#";

bool contains (const std::vector<std::string>& list, const std::string& item)
{
    return std::find (list.begin(), list.end(), item) != list.end();
}

TEST (Metadata, PluginIsFoundByItsUriWithNameClassAndVersion)
{
    ASSERT_NE (world().findPlugin (pluginUri), nullptr) << "bundle: " << bundleDir();
    EXPECT_TRUE (lilv_plugin_verify (plugin()));

    EXPECT_EQ (info().uri, pluginUri);
    EXPECT_EQ (info().name, "MORVANTA");
    EXPECT_EQ (info().classUri, lv2 + "InstrumentPlugin");
    EXPECT_EQ (info().revision, "0.2.0");
    EXPECT_EQ (info().minorVersion, 2);
    EXPECT_EQ (info().microVersion, 0);
}

// A host whose LV2 path holds no vocabularies (Debian installs them only with lv2-dev) knows plugin
// classes only from the bundles' manifests. Ardour takes a plugin of unknown class that has audio
// inputs for an effect, and on a MIDI track with strict I/O, its default, leaves it no audio outputs.
TEST (Metadata, ClassIsKnownToAHostWithoutTheLv2Vocabularies)
{
    char folder[] = "/tmp/morvanta-bundle-only-XXXXXX";
    ASSERT_NE (mkdtemp (folder), nullptr);
    const std::string link = std::string (folder) + "/MORVANTA.lv2";
    ASSERT_EQ (symlink (bundleDir().c_str(), link.c_str()), 0) << link;

    LilvWorld* w = lilv_world_new();
    LilvNode* path = lilv_new_string (w, folder);
    lilv_world_set_option (w, LILV_OPTION_LV2_PATH, path);
    lilv_world_load_all (w);

    LilvNode* uri = lilv_new_uri (w, pluginUri.c_str());
    const LilvPlugin* p = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w), uri);
    const std::string classUri = p != nullptr ? lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (p))) : "";

    lilv_node_free (uri);
    lilv_node_free (path);
    lilv_world_free (w);
    unlink (link.c_str());
    rmdir (folder);

    ASSERT_NE (p, nullptr) << "not found through " << link;
    EXPECT_EQ (classUri, lv2 + "InstrumentPlugin");
}

TEST (Metadata, MaintainerIsTheCompany)
{
    EXPECT_EQ (info().maintainerName, "Trundelvik AUDIO");
    EXPECT_EQ (info().maintainerHomepage, "https://trundelvik.audio");
    EXPECT_EQ (info().maintainerMbox, "mailto:morvanta@trundelvik.audio");
}

TEST (Metadata, FeaturesAndExtensionsAreDeclared)
{
    for (const char* feature : { "http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/ext/options#options",
                                 "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" })
        EXPECT_TRUE (contains (info().requiredFeatures, feature)) << feature;

    EXPECT_TRUE (contains (info().optionalFeatures, lv2 + "hardRTCapable"));
    EXPECT_TRUE (contains (info().extensionData, "http://lv2plug.in/ns/ext/state#interface"));
}

TEST (Metadata, PortsHaveTheirSymbolsNamesAndKinds)
{
    struct Expected
    {
        const char* symbol;
        const char* name;
        bool input;
        enum { audio, atomSeq, control } kind;
    };

    const Expected expected[] {
        { "audio_in_1", "Audio In 1", true, Expected::audio },
        { "audio_in_2", "Audio In 2", true, Expected::audio },
        { "audio_out_1", "Audio Out 1", false, Expected::audio },
        { "audio_out_2", "Audio Out 2", false, Expected::audio },
        { "in", "In", true, Expected::atomSeq },
        { "out", "Out", false, Expected::atomSeq },
        { "latency", "Latency", false, Expected::control },
        { "freeWheeling", "Free Wheeling", true, Expected::control },
        { "enabled", "Enabled", true, Expected::control },
    };

    ASSERT_EQ (info().ports.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].symbol);
        const auto& port = info().ports[i];
        EXPECT_EQ (port.index, i);
        EXPECT_EQ (port.symbol, expected[i].symbol);
        EXPECT_EQ (port.name, expected[i].name);
        EXPECT_EQ (port.isInput, expected[i].input);
        EXPECT_EQ (port.isOutput, ! expected[i].input);
        EXPECT_EQ (port.isAudio, expected[i].kind == Expected::audio);
        EXPECT_EQ (port.isAtom, expected[i].kind == Expected::atomSeq);
        EXPECT_EQ (port.isControl, expected[i].kind == Expected::control);
    }
}

TEST (Metadata, AudioPortGroupsCarryTheirNamesAsUtf8)
{
    const std::string inputGroup = "Ing\xc3\xa5ng";

    for (const char* symbol : { "audio_in_1", "audio_in_2" })
    {
        const auto* port = info().findPort (symbol);
        ASSERT_NE (port, nullptr) << symbol;
        EXPECT_EQ (port->groupUri, pluginUri + ":input_group_1") << symbol;
        EXPECT_EQ (port->groupName, inputGroup) << symbol;
    }

    for (const char* symbol : { "audio_out_1", "audio_out_2" })
    {
        const auto* port = info().findPort (symbol);
        ASSERT_NE (port, nullptr) << symbol;
        EXPECT_EQ (port->groupUri, pluginUri + ":output_group_1") << symbol;
        EXPECT_EQ (port->groupName, "Output") << symbol;
    }
}

TEST (Metadata, ControlInputTakesMidiTransportAndPatchMessages)
{
    const auto* in = info().findPortByDesignation (lv2 + "control");
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->symbol, "in");
    EXPECT_TRUE (in->isInput);
    EXPECT_TRUE (in->supportsType ("http://lv2plug.in/ns/ext/midi#MidiEvent"));
    EXPECT_TRUE (in->supportsType ("http://lv2plug.in/ns/ext/time#Position"));
    EXPECT_TRUE (in->supportsType ("http://lv2plug.in/ns/ext/patch#Message"));
    // Room for one patch:Set per parameter on top of the usual traffic.
    EXPECT_GE (in->minimumSize, 52u * 72u);
}

TEST (Metadata, LatencyIsReportedOnAControlOutput)
{
    const auto* latency = info().findPortByDesignation (lv2 + "latency");
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->symbol, "latency");
    EXPECT_TRUE (latency->isOutput && latency->isControl);
    EXPECT_TRUE (latency->hasProperty (lv2 + "reportsLatency"));
    EXPECT_TRUE (lilv_plugin_has_latency (plugin()));
    EXPECT_EQ (lilv_plugin_get_latency_port_index (plugin()), latency->index);
}

} // namespace
} // namespace morvanta::lv2test
