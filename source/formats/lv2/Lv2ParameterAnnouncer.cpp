#include "formats/lv2/Lv2ParameterAnnouncer.h"

#include "formats/lv2/Lv2Sequence.h"

// The SDK's object iteration macros trip -Wparentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>

namespace morvanta
{
namespace
{

// One patch:Set as a host reads it: an object with the parameter's URID and its value in the
// parameter's own units, both properties padded to eight bytes.
struct SetMessage
{
    LV2_Atom_Event event;
    LV2_Atom_Object_Body object;
    LV2_Atom_Property_Body property;
    uint32_t parameter;
    uint32_t pad0;
    LV2_Atom_Property_Body value;
    float number;
    uint32_t pad1;
};

static_assert (sizeof (SetMessage) == 72, "the framework's own estimate of one message");

LV2_URID mapUri (const LV2_URID_Map& map, const char* uri)
{
    return map.map (map.handle, uri);
}

} // namespace

ParameterAnnouncer::ParameterAnnouncer (const LV2_URID_Map& map,
                                        const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                        const char* uriPrefix)
    : atomObject (mapUri (map, LV2_ATOM__Object)),
      atomBlank (mapUri (map, LV2_ATOM__Blank)),
      atomUrid (mapUri (map, LV2_ATOM__URID)),
      atomFloat (mapUri (map, LV2_ATOM__Float)),
      atomSequence (mapUri (map, LV2_ATOM__Sequence)),
      patchGet (mapUri (map, LV2_PATCH__Get)),
      patchSet (mapUri (map, LV2_PATCH__Set)),
      patchProperty (mapUri (map, LV2_PATCH__property)),
      patchValue (mapUri (map, LV2_PATCH__value))
{
    for (auto* param : parameters)
    {
        if (params.size() == (size_t) kMaxParameters)
            break;

        // The framework names a parameter by its ID (ours are plain words: nothing to escape), or
        // by its index when it has none.
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (param);
        const auto id = withId != nullptr ? withId->getParameterID() : juce::String (param->getParameterIndex());
        params.push_back (param);
        urids.push_back (mapUri (map, (juce::String (uriPrefix) + id).toRawUTF8()));
        known.set (params.size() - 1);
    }

    due = known;
}

float ParameterAnnouncer::valueOf (size_t index) const noexcept
{
    const auto* param = params[index];

    // The same units the framework reports changes in, and the description's ranges use.
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (param))
        return ranged->convertFrom0to1 (ranged->getValue());

    return param->getValue();
}

void ParameterAnnouncer::readRequest (const LV2_Atom_Event* event) noexcept
{
    if ((event->body.type != atomObject && event->body.type != atomBlank)
        || event->body.size < sizeof (LV2_Atom_Object_Body))
        return;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

    if (object->body.otype != patchGet)
        return;

    const LV2_Atom* property = nullptr;
    lv2_atom_object_get (object, patchProperty, &property, 0);

    if (property == nullptr)
    {
        due = known;
        return;
    }

    if (property->type == atomUrid && property->size >= sizeof (LV2_URID))
    {
        const auto wanted = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        const auto found = std::find (urids.begin(), urids.end(), wanted);

        if (found != urids.end())
            due.set ((size_t) (found - urids.begin()));
    }
}

void ParameterAnnouncer::write (LV2_Atom_Sequence* output, uint32_t capacity) noexcept
{
    // Most blocks have nothing due: a plain load first, the exchange only when it was asked for.
    if (allRequested.load (std::memory_order_relaxed) && allRequested.exchange (false, std::memory_order_acq_rel))
        due = known;

    if (output == nullptr || due.none() || output->atom.type != atomSequence
        || output->atom.size < sizeof (LV2_Atom_Sequence_Body) || output->atom.size > capacity)
        return;

    // After the framework's last event, at its time: events must not go back in time.
    int64_t frames = 0;
    forEachEvent (output, [&frames] (const LV2_Atom_Event* event, uint32_t)
    {
        frames = std::max (frames, event->time.frames);
        return true;
    });

    auto* bytes = reinterpret_cast<uint8_t*> (output);
    uint32_t size = lv2_atom_pad_size (output->atom.size);

    for (size_t i = 0; i < params.size(); ++i)
    {
        if (! due.test (i))
            continue;

        if (size + sizeof (SetMessage) > capacity)
            break; // the rest waits for the next block

        SetMessage m {};
        m.event.time.frames = frames;
        m.event.body.size = (uint32_t) (sizeof (SetMessage) - sizeof (LV2_Atom_Event));
        m.event.body.type = atomObject;
        m.object.otype = patchSet;
        m.property.key = patchProperty;
        m.property.value.size = sizeof (uint32_t);
        m.property.value.type = atomUrid;
        m.parameter = urids[i];
        m.value.key = patchValue;
        m.value.value.size = sizeof (float);
        m.value.value.type = atomFloat;
        m.number = valueOf (i);

        std::memcpy (bytes + sizeof (LV2_Atom) + size, &m, sizeof (m));
        size += (uint32_t) sizeof (m);
        due.reset (i);
    }

    output->atom.size = size;
}

} // namespace morvanta
