// The peer bench's host side: contenders driven through lilv, the scenes of MORVANTA with their
// host styles, and the installed peers.

#include "PeerHost.h"

#include <State.h>
#include <StateBlock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace morvanta::peerbench
{

namespace
{

//==================================================================================================
// Wall time inside the plugins' run() only: the host's own work (filling inputs, writing events)
// stays out of the figures.
using Clock = std::chrono::steady_clock;
Clock::time_point runStarted;
double secondsInRun = 0.0;

void beforeRun() { runStarted = Clock::now(); }
void afterRun() { secondsInRun += std::chrono::duration<double> (Clock::now() - runStarted).count(); }

} // namespace

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

//==================================================================================================
std::string defaultBundleDir()
{
    if (const char* env = std::getenv ("MORVANTA_BUNDLE_DIR"); env != nullptr && *env != '\0')
        return env;

    return MORVANTA_BENCH_BUNDLE_DIR;
}

std::string presetUri (int program) { return morvantaUri + ":preset" + std::to_string (program + 1); }

std::string presetLabel (const Bundle& b, int program)
{
    for (const auto& p : b.info.presets)
        if (p.uri == presetUri (program))
            return p.label;

    throw std::runtime_error ("the bundle has no preset " + presetUri (program));
}

size_t audioInput (const PluginInfo& info, const std::string& symbol)
{
    size_t n = 0;

    for (const auto& port : info.ports)
    {
        if (! (port.isAudio && port.isInput))
            continue;

        if (port.symbol == symbol)
            return n;

        ++n;
    }

    throw std::runtime_error (info.uri + " has no audio input " + symbol);
}

//==================================================================================================
Contender::Contender (std::string nameIn, std::unique_ptr<Instance> instanceIn, bool mayBeSilentIn)
    : name (std::move (nameIn)), mayBeSilent (mayBeSilentIn), instance (std::move (instanceIn))
{
    instance->setRunHooks (&beforeRun, &afterRun);
}

double Contender::render (double seconds, double minWall)
{
    secondsInRun = 0.0;
    size_t frames = 0;

    while ((double) frames < seconds * rate || secondsInRun < minWall)
    {
        for (const auto& [input, signal] : feeds)
            std::memcpy (instance->input (input), signal->data() + position, block * sizeof (float));

        if (beforeBlock)
            beforeBlock (*instance);

        instance->run (block);
        position = (position + block) % Material::length;
        frames += block;

        for (size_t c = 0; c < instance->numOutputs(); ++c)
        {
            for (uint32_t i = 0; i < block; ++i)
            {
                const float v = std::abs (instance->output (c)[i]);
                finite = finite && std::isfinite (v);
                peak = std::isfinite (v) ? std::max (peak, v) : peak;
            }
        }
    }

    return (double) frames / rate / secondsInRun;
}

std::unique_ptr<Instance> newMorvanta (Bundle& b, int program)
{
    auto instance = std::make_unique<Instance> (*b.world, b.plugin, rate, block);
    instance->activate();
    instance->restoreState (State::fromPreset (*b.world, presetUri (program)));
    return instance;
}

namespace
{

// Ardour's transport at 120 BPM: a time:Position at frame 0 of every block with frame, speed,
// bar, barBeat (rounded down to 1/1920 beat), beatUnit, beatsPerBar and tempo, no time:beat; the
// block's MIDI follows it in the same sequence.
std::function<void (Instance&)> ardourHost (bool playing, bool keyHeld)
{
    Transport transport;
    transport.setSampleRate (rate);
    transport.setStyle (false, 1920);
    transport.setTempo (120.0);
    playing ? transport.start() : transport.stop();

    return [transport, keyDue = keyHeld] (Instance& instance) mutable
    {
        instance.position (0, transport.position());

        if (keyDue)
            instance.noteOn (0, heldKey, 100);

        keyDue = false;
        transport.advance (block);
    };
}

} // namespace

std::unique_ptr<Contender> morvantaScene (Bundle& b, const std::string& name, const Settings& values, bool playing,
                                          bool keyHeld, HostStyle style)
{
    auto instance = newMorvanta (b, 0);

    for (const auto& [id, value] : values)
        instance->setParameter (0, id, value);

    if (style == HostStyle::ardour)
    {
        auto c = std::make_unique<Contender> (name, std::move (instance), ! playing && ! keyHeld);
        c->eachBlock (ardourHost (playing, keyHeld));
        return c;
    }

    instance->transport().setTempo (120.0);
    playing ? instance->transport().start() : instance->transport().stop();

    if (keyHeld)
        instance->noteOn (0, heldKey, 100);

    return std::make_unique<Contender> (name, std::move (instance), ! playing && ! keyHeld);
}

void checkSettings (Contender& c, const Settings& values)
{
    const auto saved = c.plugin().saveState().property (morvantaUri + ":StateString");
    const auto doc = saved ? stateXmlFromText (saved->asString()) : std::nullopt;

    if (! doc)
        throw std::runtime_error (c.name + ": no readable saved state");

    for (const auto& [id, value] : values)
        if (const auto v = doc->param (id); ! v || std::abs (*v - value) > 1e-4)
            throw std::runtime_error (c.name + ": " + id + " is " + (v ? std::to_string (*v) : "missing")
                                      + " in the saved state, not " + std::to_string (value));
}

std::unique_ptr<Instance> newPeer (World& installed, const Peer& peer)
{
    const LilvPlugin* plugin = installed.findPlugin (peer.uri);

    if (plugin == nullptr)
    {
        std::printf ("%s is not installed (%s, Debian package %s): left out\n", peer.name, peer.uri, peer.package);
        return nullptr;
    }

    try
    {
        auto instance = std::make_unique<Instance> (installed, plugin, rate, block);
        instance->activate();
        return instance;
    }
    catch (const std::exception& e)
    {
        std::printf ("%s (%s) did not load: %s: left out\n", peer.name, peer.uri, e.what());
        return nullptr;
    }
}

//==================================================================================================
int profile (Bundle& b, const std::string& styleName, int blocks)
{
    const auto style = styleName == "ardour" ? HostStyle::ardour : HostStyle::changes;
    auto scene = morvantaScene (b, "MORVANTA preset 0, key 57 held, " + styleName, {}, true, true, style);

    const double seconds = blocks * (double) block / rate;
    const double x = scene->render (seconds - 0.5 / rate, 0.0);

    std::printf ("%s: %d blocks, %.1fx realtime, peak %.1f dBFS\n", scene->name.c_str(), blocks, x,
                 20.0 * std::log10 (std::max (scene->peak, 1e-12f)));
    return scene->finite && scene->peak > 1e-6f ? 0 : 1;
}

} // namespace morvanta::peerbench
