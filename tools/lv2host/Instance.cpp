#include "Instance.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace morvanta::lv2host
{

namespace
{

uint32_t roundUpTo8 (uint32_t n)
{
    return (n + 7u) & ~7u;
}

} // namespace

Instance::Instance (World& w, const LilvPlugin* p, double sampleRate, uint32_t maxBlockLength)
    : world (w),
      plugin (p),
      pluginInfo (w.describe (p)),
      rate (sampleRate),
      maxBlock (maxBlockLength),
      latencyValue (std::numeric_limits<float>::quiet_NaN())
{
    if (maxBlock == 0)
        throw std::invalid_argument ("maxBlockLength must be at least 1");

    hostTransport.setSampleRate (rate);

    uint32_t sequenceBytes = 8192;

    for (const auto& port : pluginInfo.ports)
    {
        if (port.isAudio && port.isInput)
            audioIn.emplace_back (maxBlock, 0.0f);
        else if (port.isAudio && port.isOutput)
            audioOut.emplace_back (maxBlock, 0.0f);
        else if (port.isAtom)
            sequenceBytes = std::max (sequenceBytes, roundUpTo8 (port.minimumSize));
        else if (port.isControl && port.isInput)
        {
            // Without a stated default, an "enabled" port at 0 would quietly bypass the plugin.
            const float fallback = port.designation == LV2_CORE__enabled ? 1.0f : 0.0f;
            controls.push_back ({ port.symbol, port.defaultValue.value_or (fallback) });
        }
        else if (port.isControl && port.isOutput)
            unusedOutputs.push_back (0.0f);
    }

    atomIn.assign (sequenceBytes / 8, 0);
    atomOut.assign (sequenceBytes / 8, 0);

    auto& urids = world.urids();
    const LV2_URID atomInt = urid (LV2_ATOM__Int);
    minBlockOption = 0;
    maxBlockOption = static_cast<int32_t> (maxBlock);
    nominalBlockOption = static_cast<int32_t> (maxBlock);
    sequenceSizeOption = static_cast<int32_t> (sequenceBytes);
    sampleRateOption = static_cast<float> (rate);

    const auto option = [&] (const char* key, LV2_URID type, const void* value, uint32_t size)
    {
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urid (key), size, type, value });
    };

    option (LV2_BUF_SIZE__minBlockLength, atomInt, &minBlockOption, sizeof (int32_t));
    option (LV2_BUF_SIZE__maxBlockLength, atomInt, &maxBlockOption, sizeof (int32_t));
    option (LV2_BUF_SIZE__nominalBlockLength, atomInt, &nominalBlockOption, sizeof (int32_t));
    option (LV2_BUF_SIZE__sequenceSize, atomInt, &sequenceSizeOption, sizeof (int32_t));
    option (LV2_PARAMETERS__sampleRate, urid (LV2_ATOM__Float), &sampleRateOption, sizeof (float));
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    featureList = { { LV2_URID__map, urids.mapFeature() },
                    { LV2_URID__unmap, urids.unmapFeature() },
                    { LV2_OPTIONS__options, options.data() },
                    { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

    for (const auto& f : featureList)
        features.push_back (&f);

    features.push_back (nullptr);

    lv2_atom_forge_init (&forge, urids.mapFeature());

    instance = lilv_plugin_instantiate (plugin, rate, features.data());

    if (instance == nullptr)
        throw std::runtime_error ("could not instantiate " + pluginInfo.uri);

    size_t in = 0, out = 0, control = 0, unused = 0;
    bool haveAtomIn = false, haveAtomOut = false;

    for (const auto& port : pluginInfo.ports)
    {
        void* data = nullptr;

        if (port.isAudio)
            data = port.isInput ? audioIn[in++].data() : audioOut[out++].data();
        else if (port.isAtom && port.isInput && ! haveAtomIn)
        {
            data = atomIn.data();
            haveAtomIn = true;
        }
        else if (port.isAtom && port.isOutput && ! haveAtomOut)
        {
            data = atomOut.data();
            haveAtomOut = true;
        }
        else if (port.isControl && port.isInput)
            data = &controls[control++].value;
        else if (port.isControl && port.isOutput && port.designation == LV2_CORE__latency)
            data = &latencyValue;
        else if (port.isControl && port.isOutput)
            data = &unusedOutputs[unused++];
        else if (! port.hasProperty (LV2_CORE__connectionOptional))
        {
            lilv_instance_free (instance);
            throw std::runtime_error ("cannot connect port " + port.symbol);
        }

        lilv_instance_connect_port (instance, port.index, data);
    }
}

Instance::~Instance()
{
    if (active)
        lilv_instance_deactivate (instance);

    lilv_instance_free (instance);
}

void Instance::activate()
{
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

//==================================================================================================
void Instance::queue (uint32_t frame, LV2_URID type, const uint8_t* body, uint32_t size)
{
    pending.push_back ({ frame, type, std::vector<uint8_t> (body, body + size) });
}

void Instance::queueForged (uint32_t frame, const std::vector<uint8_t>& atomBuffer)
{
    const auto* atom = reinterpret_cast<const LV2_Atom*> (atomBuffer.data());
    queue (frame, atom->type, reinterpret_cast<const uint8_t*> (atom + 1), atom->size);
}

void Instance::midi (uint32_t frame, const std::vector<uint8_t>& bytes)
{
    queue (frame, urid (LV2_MIDI__MidiEvent), bytes.data(), static_cast<uint32_t> (bytes.size()));
}

void Instance::midi (uint32_t frame, std::initializer_list<uint8_t> bytes)
{
    midi (frame, std::vector<uint8_t> (bytes));
}

void Instance::noteOn (uint32_t frame, int note, int velocity, int channel)
{
    midi (frame, { static_cast<uint8_t> (0x90 | ((channel - 1) & 0x0f)), static_cast<uint8_t> (note & 0x7f),
                   static_cast<uint8_t> (velocity & 0x7f) });
}

void Instance::noteOff (uint32_t frame, int note, int channel)
{
    midi (frame, { static_cast<uint8_t> (0x80 | ((channel - 1) & 0x0f)), static_cast<uint8_t> (note & 0x7f), 0 });
}

void Instance::controller (uint32_t frame, int number, int value, int channel)
{
    midi (frame, { static_cast<uint8_t> (0xb0 | ((channel - 1) & 0x0f)), static_cast<uint8_t> (number & 0x7f),
                   static_cast<uint8_t> (value & 0x7f) });
}

void Instance::position (uint32_t frame, const Position& pos)
{
    std::vector<uint8_t> buffer (512);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());

    // time:beat counts quarter notes, as the plugin's framework reads it; bars and the beat in
    // the bar count in the meter's unit, as hosts send them.
    const double unitBeats = pos.beatUnit > 0 ? pos.beat * pos.beatUnit / 4.0 : pos.beat;
    const double bar = pos.beatsPerBar > 0.0f ? std::floor (unitBeats / pos.beatsPerBar) : 0.0;
    double barBeat = unitBeats - bar * pos.beatsPerBar;

    if (pos.barBeatTicks > 0)
        barBeat = std::floor (barBeat * pos.barBeatTicks) / pos.barBeatTicks;

    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, urid (LV2_TIME__Position));
    lv2_atom_forge_key (&forge, urid (LV2_TIME__frame));
    lv2_atom_forge_long (&forge, pos.frame);
    lv2_atom_forge_key (&forge, urid (LV2_TIME__speed));
    lv2_atom_forge_float (&forge, pos.playing ? 1.0f : 0.0f);
    lv2_atom_forge_key (&forge, urid (LV2_TIME__bar));
    lv2_atom_forge_long (&forge, static_cast<int64_t> (bar));
    lv2_atom_forge_key (&forge, urid (LV2_TIME__barBeat));
    lv2_atom_forge_float (&forge, static_cast<float> (barBeat));

    if (pos.withBeat)
    {
        lv2_atom_forge_key (&forge, urid (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, pos.beat);
    }

    lv2_atom_forge_key (&forge, urid (LV2_TIME__beatUnit));
    lv2_atom_forge_int (&forge, pos.beatUnit);
    lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerBar));
    lv2_atom_forge_float (&forge, pos.beatsPerBar);
    lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float (&forge, static_cast<float> (pos.bpm));
    lv2_atom_forge_pop (&forge, &object);

    queueForged (frame, buffer);
}

void Instance::setParameterUri (uint32_t frame, const std::string& uri, float value)
{
    std::vector<uint8_t> buffer (128);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());

    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, urid (uri.c_str()));
    lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &object);

    queueForged (frame, buffer);
}

void Instance::requestParameters (uint32_t frame, const std::string& id)
{
    std::vector<uint8_t> buffer (128);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());

    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Get));

    if (! id.empty())
    {
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urid ((pluginInfo.uri + ":" + id).c_str()));
    }

    lv2_atom_forge_pop (&forge, &object);
    queueForged (frame, buffer);
}

void Instance::setParameter (uint32_t frame, const std::string& id, float value)
{
    if (pluginInfo.findParameter (id) == nullptr)
        throw std::invalid_argument ("the plugin has no parameter " + id);

    setParameterUri (frame, pluginInfo.uri + ":" + id, value);
}

void Instance::writeInputSequence()
{
    std::stable_sort (pending.begin(), pending.end(),
                      [] (const PendingEvent& a, const PendingEvent& b) { return a.frame < b.frame; });

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * 8);

    LV2_Atom_Forge_Frame sequence;
    bool ok = lv2_atom_forge_sequence_head (&forge, &sequence, 0) != 0;

    for (const auto& e : pending)
    {
        ok = ok && lv2_atom_forge_frame_time (&forge, e.frame) != 0;
        ok = ok && lv2_atom_forge_atom (&forge, static_cast<uint32_t> (e.body.size()), e.type) != 0;
        // An empty body has no data pointer, and memcpy must never see a null one.
        ok = ok && (e.body.empty() || lv2_atom_forge_write (&forge, e.body.data(), static_cast<uint32_t> (e.body.size())) != 0);
    }

    if (! ok)
        throw std::runtime_error ("the events of one block overflow the input sequence");

    lv2_atom_forge_pop (&forge, &sequence);
}

void Instance::setRunHooks (RunHook before, RunHook after)
{
    beforeRun = before;
    afterRun = after;
}

void Instance::run (uint32_t frames)
{
    if (! active)
        throw std::logic_error ("run() before activate()");

    if (frames > maxBlock)
        throw std::invalid_argument ("block longer than maxBlockLength");

    if (hostTransport.takeChange())
        position (0, hostTransport.position());

    for (const auto& e : pending)
        if (e.frame >= frames && e.frame != 0)
            throw std::invalid_argument ("event frame outside the block");

    writeInputSequence();
    pending.clear();

    // The output sequence announces its free space, as the atom port contract asks.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
    out->atom.type = urid (LV2_ATOM__Chunk);
    const auto allocated = static_cast<uint32_t> (atomOut.size() * 8 - sizeof (LV2_Atom));
    out->atom.size = outputCapacity > 0 ? std::min (outputCapacity, allocated) : allocated;

    if (beforeRun != nullptr)
        beforeRun();

    lilv_instance_run (instance, frames);

    if (afterRun != nullptr)
        afterRun();

    hostTransport.advance (frames);
}

void Instance::setControl (const std::string& symbol, float value)
{
    for (auto& c : controls)
    {
        if (c.symbol == symbol)
        {
            c.value = value;
            return;
        }
    }

    throw std::invalid_argument ("no control input " + symbol);
}

float Instance::control (const std::string& symbol) const
{
    for (const auto& c : controls)
        if (c.symbol == symbol)
            return c.value;

    throw std::invalid_argument ("no control input " + symbol);
}

} // namespace morvanta::lv2host
