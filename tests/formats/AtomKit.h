#pragma once

// Atom sequences as a host writes them and reads them back, for the LV2 entry's helpers: a URID
// map, a forge over a buffer of the test's own, and readers for what comes out.

// The SDK's iteration macros trip -Wparentheses, in its headers and in the readers below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace atomkit
{

class UridMap
{
public:
    UridMap()
    {
        feature.handle = this;
        feature.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    }

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri)
    {
        if (const auto found = ids.find (uri); found != ids.end())
            return found->second;

        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    std::string unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string(); }

    LV2_URID_Map feature {};

private:
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris;
};

// One property of a forged object: its key and a number of the given atom type.
struct Property
{
    enum Type { Int, Long, Float, Double };

    const char* key;
    Type type;
    double value;
};

// An input sequence, forged event by event into 64-bit words so that it stays aligned.
class SequenceWriter
{
public:
    SequenceWriter (UridMap& m, size_t bytes = 4096) : map (m), words (bytes / 8, 0)
    {
        lv2_atom_forge_init (&forge, &map.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (words.data()), words.size() * 8);
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    }

    // The forge points into this object.
    SequenceWriter (const SequenceWriter&) = delete;
    SequenceWriter& operator= (const SequenceWriter&) = delete;

    void midi (int64_t frame, std::vector<uint8_t> bytes)
    {
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_atom (&forge, (uint32_t) bytes.size(), map.map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, bytes.data(), (uint32_t) bytes.size());
    }

    void object (int64_t frame, const char* otype, const std::vector<Property>& properties)
    {
        lv2_atom_forge_frame_time (&forge, frame);
        LV2_Atom_Forge_Frame frameOfObject;
        lv2_atom_forge_object (&forge, &frameOfObject, 0, map.map (otype));

        for (const auto& p : properties)
        {
            lv2_atom_forge_key (&forge, map.map (p.key));

            switch (p.type)
            {
                case Property::Int:    lv2_atom_forge_int (&forge, (int32_t) p.value); break;
                case Property::Long:   lv2_atom_forge_long (&forge, (int64_t) p.value); break;
                case Property::Float:  lv2_atom_forge_float (&forge, (float) p.value); break;
                case Property::Double: lv2_atom_forge_double (&forge, p.value); break;
            }
        }

        lv2_atom_forge_pop (&forge, &frameOfObject);
    }

    // patch:Get for one property, or for all of them when property is null.
    void patchGet (int64_t frame, const char* property)
    {
        lv2_atom_forge_frame_time (&forge, frame);
        LV2_Atom_Forge_Frame frameOfObject;
        lv2_atom_forge_object (&forge, &frameOfObject, 0, map.map (LV2_PATCH__Get));

        if (property != nullptr)
        {
            lv2_atom_forge_key (&forge, map.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map.map (property));
        }

        lv2_atom_forge_pop (&forge, &frameOfObject);
    }

    // The sequence, closed; writing on after this extends it.
    LV2_Atom_Sequence* get()
    {
        auto* s = reinterpret_cast<LV2_Atom_Sequence*> (words.data());
        s->atom.size = (uint32_t) (forge.offset - sizeof (LV2_Atom));
        return s;
    }

    std::vector<uint8_t> bytes()
    {
        const auto* s = get();
        const auto* b = reinterpret_cast<const uint8_t*> (s);
        return { b, b + sizeof (LV2_Atom) + s->atom.size };
    }

private:
    UridMap& map;
    std::vector<uint64_t> words;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequence {};
};

struct Event
{
    int64_t frame = 0;
    LV2_URID type = 0;
    const LV2_Atom* atom = nullptr;
};

// Calls f (const LV2_Atom_Event*) for each event, in order, without allocating.
template <typename F>
void forEachEvent (const LV2_Atom_Sequence* s, F&& f)
{
    LV2_ATOM_SEQUENCE_FOREACH (s, ev)
        f (static_cast<const LV2_Atom_Event*> (ev));
}

inline std::vector<Event> eventsOf (const LV2_Atom_Sequence* s)
{
    std::vector<Event> out;

    LV2_ATOM_SEQUENCE_FOREACH (s, ev)
        out.push_back ({ ev->time.frames, ev->body.type, &ev->body });

    return out;
}

// The number a property of an object holds, of whichever numeric type; false when it has none.
inline bool numberOf (UridMap& map, const LV2_Atom* objectAtom, const char* key, double& value)
{
    const LV2_Atom* atom = nullptr;
    lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (objectAtom), map.map (key), &atom, 0);

    if (atom == nullptr)
        return false;

    const void* body = atom + 1;

    if (atom->type == map.map (LV2_ATOM__Double))
        value = *static_cast<const double*> (body);
    else if (atom->type == map.map (LV2_ATOM__Float))
        value = *static_cast<const float*> (body);
    else if (atom->type == map.map (LV2_ATOM__Long))
        value = (double) *static_cast<const int64_t*> (body);
    else if (atom->type == map.map (LV2_ATOM__Int))
        value = *static_cast<const int32_t*> (body);
    else
        return false;

    return true;
}

} // namespace atomkit

#pragma GCC diagnostic pop
