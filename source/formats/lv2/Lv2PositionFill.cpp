#include "formats/lv2/Lv2PositionFill.h"

#include "formats/lv2/Lv2Sequence.h"

// The SDK's object iteration macros trip -Wparentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>

namespace morvanta
{
namespace
{

// One property: key, context, then a double atom.
struct BeatProperty
{
    LV2_Atom_Property_Body head;
    double value;
};

static_assert (sizeof (BeatProperty) == 24, "a property of the object, padded to eight bytes");

LV2_URID mapUri (const LV2_URID_Map& map, const char* uri)
{
    return map.map (map.handle, uri);
}

} // namespace

PositionFill::PositionFill (const LV2_URID_Map& map, uint32_t capacityBytes)
    : buffer ((capacityBytes + 7) / 8, 0),
      atomObject (mapUri (map, LV2_ATOM__Object)),
      atomBlank (mapUri (map, LV2_ATOM__Blank)),
      atomInt (mapUri (map, LV2_ATOM__Int)),
      atomLong (mapUri (map, LV2_ATOM__Long)),
      atomFloat (mapUri (map, LV2_ATOM__Float)),
      atomDouble (mapUri (map, LV2_ATOM__Double)),
      timePosition (mapUri (map, LV2_TIME__Position)),
      timeBeat (mapUri (map, LV2_TIME__beat)),
      timeBar (mapUri (map, LV2_TIME__bar)),
      timeBarBeat (mapUri (map, LV2_TIME__barBeat)),
      timeBeatsPerBar (mapUri (map, LV2_TIME__beatsPerBar)),
      timeBeatUnit (mapUri (map, LV2_TIME__beatUnit))
{
}

bool PositionFill::number (const LV2_Atom* atom, double& value) const noexcept
{
    if (atom == nullptr)
        return false;

    const void* body = atom + 1;

    if (atom->type == atomDouble && atom->size >= sizeof (double))
        value = *static_cast<const double*> (body);
    else if (atom->type == atomFloat && atom->size >= sizeof (float))
        value = *static_cast<const float*> (body);
    else if (atom->type == atomLong && atom->size >= sizeof (int64_t))
        value = (double) *static_cast<const int64_t*> (body);
    else if (atom->type == atomInt && atom->size >= sizeof (int32_t))
        value = *static_cast<const int32_t*> (body);
    else
        return false;

    return std::isfinite (value);
}

bool PositionFill::beatOf (const LV2_Atom_Object* position, double& beat) const noexcept
{
    const LV2_Atom* beatAtom = nullptr;
    const LV2_Atom* barAtom = nullptr;
    const LV2_Atom* barBeatAtom = nullptr;
    const LV2_Atom* perBarAtom = nullptr;
    const LV2_Atom* unitAtom = nullptr;

    LV2_Atom_Object_Query query[] { { timeBeat, &beatAtom },
                                    { timeBar, &barAtom },
                                    { timeBarBeat, &barBeatAtom },
                                    { timeBeatsPerBar, &perBarAtom },
                                    { timeBeatUnit, &unitAtom },
                                    LV2_ATOM_OBJECT_QUERY_END };
    lv2_atom_object_query (position, query);

    if (number (beatAtom, beat))
        return true;

    double bar = 0.0, barBeat = 0.0, perBar = 0.0, unit = 4.0;

    if (! number (barAtom, bar) || ! number (barBeatAtom, barBeat) || ! number (perBarAtom, perBar) || perBar <= 0.0)
        return false;

    // Bars and beats count in the meter's unit; the transport counts quarter notes. A missing or
    // senseless unit is taken as a quarter.
    if (! number (unitAtom, unit) || unit < 1.0)
        unit = 4.0;

    beat = (bar * perBar + barBeat) * 4.0 / unit;
    return std::isfinite (beat);
}

bool PositionFill::needsBeat (const LV2_Atom_Event* event, double& beat) const noexcept
{
    if ((event->body.type != atomObject && event->body.type != atomBlank)
        || event->body.size < sizeof (LV2_Atom_Object_Body))
        return false;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

    if (object->body.otype != timePosition)
        return false;

    const LV2_Atom* given = nullptr;
    lv2_atom_object_get (object, timeBeat, &given, 0);

    return given == nullptr && beatOf (object, beat);
}

const LV2_Atom_Sequence* PositionFill::process (const LV2_Atom_Sequence* host) noexcept
{
    auto* out = reinterpret_cast<uint8_t*> (buffer.data());
    const size_t capacity = buffer.size() * 8;

    if (host == nullptr || host->atom.size < sizeof (LV2_Atom_Sequence_Body) || capacity < sizeof (LV2_Atom_Sequence))
        return host;

    std::memcpy (out, host, sizeof (LV2_Atom_Sequence));
    size_t written = sizeof (LV2_Atom_Sequence);
    bool changed = false, fits = true;

    forEachEvent (host, [&] (const LV2_Atom_Event* event, uint32_t padded)
    {
        const uint32_t size = (uint32_t) sizeof (LV2_Atom_Event) + event->body.size;
        double beat = 0.0;
        const bool fill = needsBeat (event, beat);
        const size_t bodyStart = written + sizeof (LV2_Atom_Event);
        const size_t objectEnd = fill ? bodyStart + lv2_atom_pad_size (event->body.size) : 0;
        const size_t needed = fill ? objectEnd + sizeof (BeatProperty) - written : padded;

        if (written + needed > capacity)
            return fits = false;

        std::memcpy (out + written, event, size);
        std::memset (out + written + size, 0, needed - size);

        if (fill)
        {
            BeatProperty property {};
            property.head.key = timeBeat;
            property.head.value.size = sizeof (double);
            property.head.value.type = atomDouble;
            property.value = beat;
            std::memcpy (out + objectEnd, &property, sizeof (property));

            auto* copied = reinterpret_cast<LV2_Atom_Event*> (out + written);
            copied->body.size = (uint32_t) (objectEnd + sizeof (BeatProperty) - bodyStart);
            changed = true;
        }

        written += needed;
        return true;
    });

    // Too much to copy: the host's sequence as it is, no worse than before.
    if (! changed || ! fits)
        return host;

    reinterpret_cast<LV2_Atom_Sequence*> (out)->atom.size = (uint32_t) (written - sizeof (LV2_Atom));
    return reinterpret_cast<const LV2_Atom_Sequence*> (out);
}

} // namespace morvanta
