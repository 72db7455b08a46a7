#include "Lv2Host.h"

#include "LilvRaii.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace morvanta::lv2host
{

using namespace detail;

//==================================================================================================
UridMap::UridMap()
{
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*> (h)->unmap (urid); };
}

LV2_URID UridMap::map (const char* uri)
{
    if (uri == nullptr)
        return 0;

    const std::lock_guard<std::mutex> guard (lock);
    const auto found = ids.find (uri);

    if (found != ids.end())
        return found->second;

    uris.emplace_back (uri);
    const auto urid = static_cast<LV2_URID> (uris.size());
    ids.emplace (uris.back(), urid);
    return urid;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

//==================================================================================================
bool PortInfo::hasProperty (const std::string& uri) const
{
    return std::find (properties.begin(), properties.end(), uri) != properties.end();
}

bool PortInfo::supportsType (const std::string& uri) const
{
    return std::find (supports.begin(), supports.end(), uri) != supports.end();
}

const PortInfo* PluginInfo::findPort (const std::string& symbol) const
{
    for (const auto& p : ports)
        if (p.symbol == symbol)
            return &p;

    return nullptr;
}

const PortInfo* PluginInfo::findPortByDesignation (const std::string& designationUri) const
{
    for (const auto& p : ports)
        if (p.designation == designationUri)
            return &p;

    return nullptr;
}

const ParameterInfo* PluginInfo::findParameter (const std::string& id) const
{
    for (const auto& p : parameters)
        if (p.id == id)
            return &p;

    return nullptr;
}

//==================================================================================================
namespace
{

std::string withTrailingSlash (std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';

    return path;
}

bool isDirectory (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

// Where lilv would look, so a bundle-only world resolves classes from the same core description.
std::vector<std::string> lv2SearchPath()
{
    const char* env = std::getenv ("LV2_PATH");
    std::string path = env != nullptr && *env != '\0'
                           ? env
                           : "~/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2:/usr/local/lib/lv2";
    std::vector<std::string> dirs;
    size_t start = 0;

    while (start <= path.size())
    {
        const auto end = std::min (path.find (':', start), path.size());
        auto dir = path.substr (start, end - start);

        if (! dir.empty() && dir[0] == '~')
            if (const char* home = std::getenv ("HOME"))
                dir = home + dir.substr (1);

        if (! dir.empty())
            dirs.push_back (dir);

        start = end + 1;
    }

    return dirs;
}

std::string filePath (const LilvNode* fileUri)
{
    if (fileUri == nullptr)
        return {};

    return takeString (lilv_file_uri_parse (lilv_node_as_uri (fileUri), nullptr));
}

Node getOne (LilvWorld* w, const LilvNode* subject, const char* predicate)
{
    const auto p = uri (w, predicate);
    return Node (lilv_world_get (w, subject, p.get(), nullptr));
}

std::vector<std::string> pluginValues (LilvWorld* w, const LilvPlugin* plugin, const char* predicate)
{
    const auto p = uri (w, predicate);
    const Nodes values (lilv_plugin_get_value (plugin, p.get()));
    return texts (values.get());
}

PortInfo describePort (LilvWorld* w, const LilvPlugin* plugin, const LilvPort* port)
{
    const auto inputPort = uri (w, LV2_CORE__InputPort);
    const auto outputPort = uri (w, LV2_CORE__OutputPort);
    const auto audioPort = uri (w, LV2_CORE__AudioPort);
    const auto controlPort = uri (w, LV2_CORE__ControlPort);
    const auto atomPort = uri (w, LV2_ATOM__AtomPort);
    const auto group = uri (w, LV2_PORT_GROUPS__group);
    const auto designation = uri (w, LV2_CORE__designation);
    const auto supports = uri (w, LV2_ATOM__supports);
    const auto minimumSize = uri (w, LV2_RESIZE_PORT__minimumSize);

    PortInfo info;
    info.index = lilv_port_get_index (plugin, port);
    info.symbol = text (lilv_port_get_symbol (plugin, port));
    info.name = text (Node (lilv_port_get_name (plugin, port)).get());
    info.isInput = lilv_port_is_a (plugin, port, inputPort.get());
    info.isOutput = lilv_port_is_a (plugin, port, outputPort.get());
    info.isAudio = lilv_port_is_a (plugin, port, audioPort.get());
    info.isControl = lilv_port_is_a (plugin, port, controlPort.get());
    info.isAtom = lilv_port_is_a (plugin, port, atomPort.get());

    if (const Node g (lilv_port_get (plugin, port, group.get())); g != nullptr)
    {
        info.groupUri = text (g.get());
        info.groupName = text (getOne (w, g.get(), LV2_CORE__name).get());
    }

    info.designation = text (Node (lilv_port_get (plugin, port, designation.get())).get());
    info.supports = texts (Nodes (lilv_port_get_value (plugin, port, supports.get())).get());
    info.properties = texts (Nodes (lilv_port_get_properties (plugin, port)).get());

    if (const auto size = number (Node (lilv_port_get (plugin, port, minimumSize.get())).get()))
        info.minimumSize = static_cast<uint32_t> (*size);

    LilvNode* def = nullptr;
    LilvNode* min = nullptr;
    LilvNode* max = nullptr;
    lilv_port_get_range (plugin, port, &def, &min, &max);
    const Node ownedDef (def), ownedMin (min), ownedMax (max);
    info.defaultValue = number (def);
    info.minimum = number (min);
    info.maximum = number (max);
    return info;
}

ParameterInfo describeParameter (LilvWorld* w, const std::string& pluginUri, const LilvNode* param)
{
    ParameterInfo info;
    info.uri = text (param);

    if (const auto prefix = pluginUri + ":"; info.uri.compare (0, prefix.size(), prefix) == 0)
        info.id = info.uri.substr (prefix.size());

    info.label = text (getOne (w, param, LILV_NS_RDFS "label").get());
    info.range = text (getOne (w, param, LILV_NS_RDFS "range").get());
    info.defaultValue = number (getOne (w, param, LV2_CORE__default).get());
    info.minimum = number (getOne (w, param, LV2_CORE__minimum).get());
    info.maximum = number (getOne (w, param, LV2_CORE__maximum).get());

    const auto portProperty = uri (w, LV2_CORE__portProperty);
    info.properties = texts (Nodes (lilv_world_find_nodes (w, param, portProperty.get(), nullptr)).get());

    const auto scalePoint = uri (w, LV2_CORE__scalePoint);
    const Nodes points (lilv_world_find_nodes (w, param, scalePoint.get(), nullptr));

    forEach (points.get(), [&] (const LilvNode* point)
    {
        ScalePoint sp;
        sp.label = text (getOne (w, point, LILV_NS_RDFS "label").get());
        sp.value = number (getOne (w, point, LILV_NS_RDF "value").get()).value_or (0.0f);
        info.scalePoints.push_back (sp);
    });

    std::stable_sort (info.scalePoints.begin(), info.scalePoints.end(),
                      [] (const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });
    return info;
}

} // namespace

//==================================================================================================
World::World() : world (lilv_world_new())
{
    if (world == nullptr)
        throw std::runtime_error ("lilv_world_new failed");
}

World::~World()
{
    lilv_world_free (world);
}

std::unique_ptr<World> World::forBundle (const std::string& directory)
{
    if (! isDirectory (directory))
        throw std::runtime_error ("no bundle directory at " + directory);

    std::unique_ptr<World> w (new World());

    for (const auto& dir : lv2SearchPath())
    {
        const auto core = withTrailingSlash (dir) + "core.lv2/";

        if (isDirectory (core))
        {
            // The core vocabulary alone, so plugin classes resolve: a private search path that
            // holds nothing but a link to core.lv2, so no installed copy of the plugin is seen.
            char folder[] = "/tmp/morvanta-lv2core-XXXXXX";

            if (mkdtemp (folder) != nullptr)
            {
                const std::string link = std::string (folder) + "/core.lv2";

                if (symlink (core.c_str(), link.c_str()) == 0)
                {
                    const Node searchPath (lilv_new_string (w->world, folder));
                    lilv_world_set_option (w->world, LILV_OPTION_LV2_PATH, searchPath.get());
                    lilv_world_load_all (w->world);
                    unlink (link.c_str());
                }

                rmdir (folder);
            }

            break;
        }
    }

    const Node bundleUri (lilv_new_file_uri (w->world, nullptr, withTrailingSlash (directory).c_str()));
    lilv_world_load_bundle (w->world, bundleUri.get());
    return w;
}

std::unique_ptr<World> World::installed()
{
    std::unique_ptr<World> w (new World());
    lilv_world_load_all (w->world);
    return w;
}

const LilvPlugin* World::findPlugin (const std::string& pluginUri) const
{
    const Node u = uri (world, pluginUri.c_str());
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), u.get());
}

std::vector<std::string> World::pluginUris() const
{
    std::vector<std::string> out;
    const LilvPlugins* plugins = lilv_world_get_all_plugins (world);

    LILV_FOREACH (plugins, i, plugins)
        out.push_back (text (lilv_plugin_get_uri (lilv_plugins_get (plugins, i))));

    return out;
}

PluginInfo World::describe (const LilvPlugin* plugin) const
{
    if (plugin == nullptr)
        throw std::invalid_argument ("describe: no plugin");

    PluginInfo info;
    info.uri = text (lilv_plugin_get_uri (plugin));
    // Asking for the name makes lilv load the plugin's data, which world queries below rely on.
    info.name = text (Node (lilv_plugin_get_name (plugin)).get());

    const LilvPluginClass* klass = lilv_plugin_get_class (plugin);
    info.classUri = text (lilv_plugin_class_get_uri (klass));
    info.classLabel = text (lilv_plugin_class_get_label (klass));
    info.bundlePath = filePath (lilv_plugin_get_bundle_uri (plugin));
    info.libraryPath = filePath (lilv_plugin_get_library_uri (plugin));
    info.maintainerName = text (Node (lilv_plugin_get_author_name (plugin)).get());
    info.maintainerHomepage = text (Node (lilv_plugin_get_author_homepage (plugin)).get());
    info.maintainerMbox = text (Node (lilv_plugin_get_author_email (plugin)).get());

    const auto release = uri (world, LILV_NS_DOAP "release");
    const Nodes releases (lilv_plugin_get_value (plugin, release.get()));

    if (const LilvNode* r = releases != nullptr ? lilv_nodes_get_first (releases.get()) : nullptr)
        info.revision = text (getOne (world, r, LILV_NS_DOAP "revision").get());

    const auto firstNumber = [&] (const char* predicate) -> std::optional<int>
    {
        const auto p = uri (world, predicate);
        const Nodes values (lilv_plugin_get_value (plugin, p.get()));
        const LilvNode* v = values != nullptr ? lilv_nodes_get_first (values.get()) : nullptr;

        if (v != nullptr && lilv_node_is_int (v))
            return lilv_node_as_int (v);

        return std::nullopt;
    };

    info.minorVersion = firstNumber (LV2_CORE__minorVersion);
    info.microVersion = firstNumber (LV2_CORE__microVersion);

    info.requiredFeatures = texts (Nodes (lilv_plugin_get_required_features (plugin)).get());
    info.optionalFeatures = texts (Nodes (lilv_plugin_get_optional_features (plugin)).get());
    info.extensionData = texts (Nodes (lilv_plugin_get_extension_data (plugin)).get());

    for (uint32_t i = 0, n = lilv_plugin_get_num_ports (plugin); i < n; ++i)
        info.ports.push_back (describePort (world, plugin, lilv_plugin_get_port_by_index (plugin, i)));

    const auto writable = pluginValues (world, plugin, LV2_PATCH__writable);
    const auto readable = pluginValues (world, plugin, LV2_PATCH__readable);
    auto all = writable;
    all.insert (all.end(), readable.begin(), readable.end());
    std::sort (all.begin(), all.end());
    all.erase (std::unique (all.begin(), all.end()), all.end());

    for (const auto& paramUri : all)
    {
        const auto node = uri (world, paramUri.c_str());
        auto param = describeParameter (world, info.uri, node.get());
        param.writable = std::find (writable.begin(), writable.end(), paramUri) != writable.end();
        param.readable = std::find (readable.begin(), readable.end(), paramUri) != readable.end();
        info.parameters.push_back (std::move (param));
    }

    std::sort (info.parameters.begin(), info.parameters.end(),
               [] (const ParameterInfo& a, const ParameterInfo& b) { return a.id < b.id; });

    const auto presetClass = uri (world, LV2_PRESETS__Preset);
    const Nodes presets (lilv_plugin_get_related (plugin, presetClass.get()));

    forEach (presets.get(), [&] (const LilvNode* preset)
    {
        lilv_world_load_resource (world, preset);
        info.presets.push_back ({ text (preset), text (getOne (world, preset, LILV_NS_RDFS "label").get()) });
    });

    std::sort (info.presets.begin(), info.presets.end(),
               [] (const PresetInfo& a, const PresetInfo& b) { return a.uri < b.uri; });
    return info;
}

} // namespace morvanta::lv2host
