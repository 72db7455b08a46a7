/*
 * A minimal LV2 host built on lilv. World owns a lilv world, loaded with every installed bundle or
 * with one bundle directory, and a URI map whose ids are 1-based; it also reads a plugin's ports
 * into PortInfo records. Instance allocates a buffer per port, instantiates the plugin with
 * options and features pointing into its own members, and connects every port. Events are queued
 * between blocks; run() writes them, sorted by frame, into the atom input sequence, runs the
 * plugin and advances the transport. activate() must come before run().
 */
#include "MiniHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>

namespace morvanta::hostcheck
{

namespace
{

struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};

using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// The returned node frees itself when it goes out of scope.
Node uri (LilvWorld* world, const char* text) { return Node (lilv_new_uri (world, text)); }

std::string text (const LilvNode* n)
{
    // A null node, or one with no string form, reads as the empty string.
    const char* s = n != nullptr ? lilv_node_as_string (n) : nullptr;
    return s != nullptr ? s : std::string();
}

bool isNumber (const LilvNode* n)
{
    // True only for float or int literals, so a missing or non-numeric value falls back to the
    // caller's default.
    return n != nullptr && (lilv_node_is_float (n) || lilv_node_is_int (n));
}

uint32_t roundUpTo8 (uint32_t n)
{
    // Rounds up to a multiple of 8: 13 becomes 16, 16 stays 16 and 0 stays 0.
    return (n + 7u) & ~7u;
}

} // namespace

//==================================================================================================
World::World() : world (lilv_world_new())
{
    if (world == nullptr)
        throw std::runtime_error ("lilv_world_new failed");

    // The callbacks recover this World from the handle, so the object must stay at one address;
    // both factories allocate it with new and return a unique_ptr, which keeps it there.
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<World*> (h)->map (u); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
    {
        const auto& all = static_cast<World*> (h)->uris;
        // Ids run from 1 to the number of URIs mapped; 0 and any larger id unmap to null.
        return id >= 1 && id <= all.size() ? all[id - 1].c_str() : nullptr;
    };
}

World::~World()
{
    lilv_world_free (world);
}

std::unique_ptr<World> World::installed()
{
    std::unique_ptr<World> w (new World());
    // Loads every bundle lilv finds on its search path.
    lilv_world_load_all (w->world);
    return w;
}

std::unique_ptr<World> World::forBundle (const std::string& directory)
{
    struct stat st {};

    // Fails early with a clear error when the path is missing or is not a directory.
    if (::stat (directory.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode))
        throw std::runtime_error ("no bundle directory at " + directory);

    std::unique_ptr<World> w (new World());
    // lilv bundle URIs name directories and end in a slash, so one is appended when it is absent.
    const auto path = directory.back() == '/' ? directory : directory + "/";
    const Node bundle (lilv_new_file_uri (w->world, nullptr, path.c_str()));
    lilv_world_load_bundle (w->world, bundle.get());
    return w;
}

// The wrapper maps from its own threads too, but only while instantiating, before run().
LV2_URID World::map (const char* u)
{
    // Null maps to 0, an id that no URI ever gets.
    if (u == nullptr)
        return 0;

    // A URI seen before keeps its first id, so ids stay stable for the world's lifetime.
    if (const auto found = ids.find (u); found != ids.end())
        return found->second;

    uris.emplace_back (u);
    // The new id is the list's new length, so the first URI gets 1 and unmap finds it at index id
    // - 1.
    const auto id = static_cast<LV2_URID> (uris.size());
    ids.emplace (uris.back(), id);
    return id;
}

const LilvPlugin* World::findPlugin (const char* pluginUri) const
{
    const Node u = uri (world, pluginUri);
    // Null when no plugin in the world has this URI.
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), u.get());
}

PluginInfo World::describe (const LilvPlugin* plugin) const
{
    PluginInfo info;
    info.uri = text (lilv_plugin_get_uri (plugin));
    // Asking for the name makes lilv load the plugin's data, which world queries below rely on.
    info.name = text (Node (lilv_plugin_get_name (plugin)).get());

    // The bundle path stays empty when the bundle URI is not a file URI.
    if (char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr))
    {
        info.bundlePath = path;
        lilv_free (path);
    }

    const auto release = uri (world, LILV_NS_DOAP "release");
    const auto revision = uri (world, LILV_NS_DOAP "revision");

    // The revision comes from the first doap:release only; with no release the field is left
    // unset.
    if (LilvNodes* releases = lilv_plugin_get_value (plugin, release.get()))
    {
        if (const LilvNode* r = lilv_nodes_get_first (releases))
            info.revision = text (Node (lilv_world_get (world, r, revision.get(), nullptr)).get());

        lilv_nodes_free (releases);
    }

    const auto inputPort = uri (world, LV2_CORE__InputPort);
    const auto audioPort = uri (world, LV2_CORE__AudioPort);
    const auto controlPort = uri (world, LV2_CORE__ControlPort);
    const auto atomPort = uri (world, LV2_ATOM__AtomPort);
    const auto designation = uri (world, LV2_CORE__designation);
    const auto minimumSize = uri (world, LV2_RESIZE_PORT__minimumSize);
    const auto connectionOptional = uri (world, LV2_CORE__connectionOptional);

    for (uint32_t i = 0, n = lilv_plugin_get_num_ports (plugin); i < n; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        PortInfo p;
        p.index = i;
        p.symbol = text (lilv_port_get_symbol (plugin, port));
        p.name = text (Node (lilv_port_get_name (plugin, port)).get());
        p.isInput = lilv_port_is_a (plugin, port, inputPort.get());
        p.isAudio = lilv_port_is_a (plugin, port, audioPort.get());
        p.isControl = lilv_port_is_a (plugin, port, controlPort.get());
        p.isAtom = lilv_port_is_a (plugin, port, atomPort.get());
        p.optional = lilv_port_has_property (plugin, port, connectionOptional.get());
        p.designation = text (Node (lilv_port_get (plugin, port, designation.get())).get());

        // A minimum size is kept only when it is a number; otherwise the port keeps PortInfo's
        // default.
        if (const Node size (lilv_port_get (plugin, port, minimumSize.get())); isNumber (size.get()))
            p.minimumSize = static_cast<uint32_t> (lilv_node_as_int (size.get()));

        LilvNode* def = nullptr;
        // Only the default is requested, and ownedDef takes ownership of the node so it is freed
        // at the end of the iteration.
        lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
        const Node ownedDef (def);

        // Without a stated default, an "enabled" port at 0 would quietly bypass the plugin.
        p.defaultValue = isNumber (def) ? lilv_node_as_float (def) : p.designation == LV2_CORE__enabled ? 1.0f : 0.0f;
        info.ports.push_back (p);
    }

    return info;
}

//==================================================================================================
Instance::Instance (World& w, const LilvPlugin* plugin, double sampleRate, uint32_t maxBlockLength)
    : world (w),
      pluginInfo (w.describe (plugin)),
      rate (sampleRate),
      maxBlock (maxBlockLength),
      latencyValue (std::numeric_limits<float>::quiet_NaN())
{
    // Atom buffers are at least 8192 bytes and grow to the largest minimumSize any atom port asks
    // for, rounded up to 8: a port asking for 9001 bytes gives 9008.
    uint32_t sequenceBytes = 8192;

    for (const auto& port : pluginInfo.ports)
    {
        if (port.isAudio)
            (port.isInput ? audioIn : audioOut).emplace_back (maxBlock, 0.0f);
        else if (port.isAtom)
            sequenceBytes = std::max (sequenceBytes, roundUpTo8 (port.minimumSize));
    }

    // Stored as 8-byte words so the sequence header and its events start 8-byte aligned; 9008
    // bytes become 1126 words.
    atomIn.assign (sequenceBytes / 8, 0);
    atomOut.assign (sequenceBytes / 8, 0);
    // Sized to every port, indexed by port index and never resized afterwards, because the plugin
    // keeps the address of each control it is connected to.
    controls.assign (pluginInfo.ports.size(), 0.0f);

    const LV2_URID atomInt = w.map (LV2_ATOM__Int);
    maxBlockOption = nominalBlockOption = static_cast<int32_t> (maxBlock);
    sequenceSizeOption = static_cast<int32_t> (sequenceBytes);
    sampleRateOption = static_cast<float> (rate);

    // Each option points at a member of this Instance, so the plugin reads the values in place.
    const auto option = [&] (const char* key, LV2_URID type, const void* value, uint32_t size)
    {
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, w.map (key), size, type, value });
    };

    option (LV2_BUF_SIZE__minBlockLength, atomInt, &minBlockOption, sizeof (int32_t));
    option (LV2_BUF_SIZE__maxBlockLength, atomInt, &maxBlockOption, sizeof (int32_t));
    option (LV2_BUF_SIZE__nominalBlockLength, atomInt, &nominalBlockOption, sizeof (int32_t));
    option (LV2_BUF_SIZE__sequenceSize, atomInt, &sequenceSizeOption, sizeof (int32_t));
    option (LV2_PARAMETERS__sampleRate, w.map (LV2_ATOM__Float), &sampleRateOption, sizeof (float));
    // A zeroed entry ends the options array.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    // boundedBlockLength carries no data; run() keeps that promise by refusing blocks longer than
    // maxBlock.
    featureList = { { LV2_URID__map, w.mapFeature() },
                    { LV2_URID__unmap, w.unmapFeature() },
                    { LV2_OPTIONS__options, options.data() },
                    { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

    // features holds pointers into featureList, which is not changed after this, and the list ends
    // with a null pointer.
    for (const auto& f : featureList)
        features.push_back (&f);

    features.push_back (nullptr);
    lv2_atom_forge_init (&forge, w.mapFeature());

    instance = lilv_plugin_instantiate (plugin, rate, features.data());

    if (instance == nullptr)
        throw std::runtime_error ("could not instantiate " + pluginInfo.uri);

    size_t in = 0, out = 0;
    bool haveAtomIn = false, haveAtomOut = false;

    for (const auto& port : pluginInfo.ports)
    {
        void* data = nullptr;

        // Audio ports take the next input or output buffer in port order, the same order the
        // buffers were made above.
        if (port.isAudio)
            data = port.isInput ? audioIn[in++].data() : audioOut[out++].data();
        else if (port.isAtom && port.isInput && ! haveAtomIn)
            data = atomIn.data(), haveAtomIn = true;
        else if (port.isAtom && ! port.isInput && ! haveAtomOut)
            data = atomOut.data(), haveAtomOut = true;
        else if (port.isControl && ! port.isInput && port.designation == LV2_CORE__latency)
            data = &latencyValue;
        else if (port.isControl)
        {
            // Input controls start at their default, and output controls start at 0.
            controls[port.index] = port.isInput ? port.defaultValue : 0.0f;
            data = &controls[port.index];
        }
        else if (! port.optional)
        {
            lilv_instance_free (instance);
            throw std::runtime_error ("cannot connect port " + port.symbol);
        }

        // Optional ports the host cannot serve are connected with a null pointer.
        lilv_instance_connect_port (instance, port.index, data);
    }
}

Instance::~Instance()
{
    deactivate();
    lilv_instance_free (instance);
}

void Instance::activate()
{
    // Repeated calls are harmless: lilv is told only when the state actually changes, here and in
    // deactivate().
    if (! active)
        lilv_instance_activate (instance);

    active = true;
}

void Instance::deactivate()
{
    if (active)
        lilv_instance_deactivate (instance);

    active = false;
}

void Instance::queue (uint32_t frameInBlock, LV2_URID type, const void* body, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (body);
    // The body is copied, so the caller's buffer may be temporary, as it is in noteOn() and
    // queuePosition().
    pending.push_back ({ frameInBlock, type, std::vector<uint8_t> (bytes, bytes + size) });
}

void Instance::noteOn (uint32_t frameInBlock, int note, int velocity)
{
    // A note-on on channel 1 (status 0x90); note and velocity are masked to 7 bits, so 200 would
    // be sent as 72.
    const uint8_t msg[] { 0x90, static_cast<uint8_t> (note & 0x7f), static_cast<uint8_t> (velocity & 0x7f) };
    queue (frameInBlock, world.map (LV2_MIDI__MidiEvent), msg, sizeof (msg));
}

void Instance::noteOff (uint32_t frameInBlock, int note)
{
    // A note-off on channel 1 with release velocity 0.
    const uint8_t msg[] { 0x80, static_cast<uint8_t> (note & 0x7f), 0 };
    queue (frameInBlock, world.map (LV2_MIDI__MidiEvent), msg, sizeof (msg));
}

void Instance::startTransport (double tempo)
{
    bpm = tempo;
    rolling = true;
    // Only the first run() after this sends a position; later blocks carry none while the
    // transport rolls.
    positionDue = true;
}

// A 4/4 position at the transport's beat; time:beat counts quarter notes.
void Instance::queuePosition()
{
    std::vector<uint8_t> buffer (512);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());

    // Bar and beat-in-bar assume four quarter notes per bar: beat 9.5 gives bar 2 and barBeat 1.5.
    const double bar = std::floor (beat / 4.0);

    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, world.map (LV2_TIME__Position));
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__frame));
    lv2_atom_forge_long (&forge, frame);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__speed));
    lv2_atom_forge_float (&forge, rolling ? 1.0f : 0.0f);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__bar));
    lv2_atom_forge_long (&forge, static_cast<int64_t> (bar));
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__barBeat));
    lv2_atom_forge_float (&forge, static_cast<float> (beat - bar * 4.0));
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__beat));
    lv2_atom_forge_double (&forge, beat);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__beatUnit));
    lv2_atom_forge_int (&forge, 4);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__beatsPerBar));
    lv2_atom_forge_float (&forge, 4.0f);
    lv2_atom_forge_key (&forge, world.map (LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float (&forge, static_cast<float> (bpm));
    lv2_atom_forge_pop (&forge, &object);

    const auto* atom = reinterpret_cast<const LV2_Atom*> (buffer.data());
    // The atom header is dropped, and its type and body are queued at frame 0. The sort is stable,
    // so this position follows any frame-0 events queued before run().
    queue (0, atom->type, atom + 1, atom->size);
}

void Instance::run (uint32_t frames)
{
    // Checked before anything is written, so a rejected call leaves the pending events queued.
    if (! active || frames > maxBlock)
        throw std::logic_error ("run() while inactive or with a block longer than announced");

    if (positionDue)
        queuePosition();

    positionDue = false;
    std::stable_sort (pending.begin(), pending.end(), [] (const Event& a, const Event& b) { return a.frame < b.frame; });

    // The forge's capacity is the whole input buffer, and the sequence header's unit 0 marks event
    // times as frames.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * 8);
    LV2_Atom_Forge_Frame sequence;
    bool ok = lv2_atom_forge_sequence_head (&forge, &sequence, 0) != 0;

    for (const auto& e : pending)
    {
        // ok stops further writes at the first failure; a forge call returns 0 when the write
        // would run past the buffer.
        ok = ok && lv2_atom_forge_frame_time (&forge, e.frame) != 0;
        ok = ok && lv2_atom_forge_atom (&forge, static_cast<uint32_t> (e.body.size()), e.type) != 0;
        ok = ok && lv2_atom_forge_write (&forge, e.body.data(), static_cast<uint32_t> (e.body.size())) != 0;
    }

    // On overflow the exception leaves pending intact and the plugin does not run this block.
    if (! ok)
        throw std::runtime_error ("the events of one block overflow the input sequence");

    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();

    // The output sequence announces its free space, as the atom port contract asks.
    auto* outSeq = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
    outSeq->atom.type = world.map (LV2_ATOM__Chunk);
    // Example: an 8192-byte buffer announces 8192 - 8 = 8184 bytes of free space.
    outSeq->atom.size = static_cast<uint32_t> (atomOut.size() * 8 - sizeof (LV2_Atom));

    lilv_instance_run (instance, frames);

    if (rolling)
    {
        // Advanced after the block, so beat and frame describe the next block's first frame; 512
        // frames at 48000 Hz and 120 BPM add about 0.0213 beats.
        beat += frames / rate * bpm / 60.0;
        frame += frames;
    }
}

} // namespace morvanta::hostcheck
