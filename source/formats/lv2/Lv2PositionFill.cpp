#include "formats/lv2/Lv2PositionFill.h"

#include <lv2/time/time.h>

#include <cmath>

namespace morvanta
{
namespace
{

LV2_URID mapUri (const LV2_URID_Map& map, const char* uri)
{
    return map.map (map.handle, uri);
}

template <typename T>
T bodyAs (const LV2_Atom* atom) noexcept
{
    T value;
    std::memcpy (&value, atom + 1, sizeof (T));
    return value;
}

} // namespace

PositionFill::PositionFill (const LV2_URID_Map& map, uint32_t capacityBytes, double rate)
    : buffer ((capacityBytes + 7) / 8, 0),
      sampleRate (rate),
      atomObject (mapUri (map, LV2_ATOM__Object)),
      atomBlank (mapUri (map, LV2_ATOM__Blank)),
      atomBool (mapUri (map, LV2_ATOM__Bool)),
      atomInt (mapUri (map, LV2_ATOM__Int)),
      atomLong (mapUri (map, LV2_ATOM__Long)),
      atomFloat (mapUri (map, LV2_ATOM__Float)),
      atomDouble (mapUri (map, LV2_ATOM__Double)),
      atomSequence (mapUri (map, LV2_ATOM__Sequence)),
      timePosition (mapUri (map, LV2_TIME__Position)),
      timeFrame (mapUri (map, LV2_TIME__frame)),
      timeSpeed (mapUri (map, LV2_TIME__speed)),
      timeBar (mapUri (map, LV2_TIME__bar)),
      timeBarBeat (mapUri (map, LV2_TIME__barBeat)),
      timeBeat (mapUri (map, LV2_TIME__beat)),
      timeBeatUnit (mapUri (map, LV2_TIME__beatUnit)),
      timeBeatsPerBar (mapUri (map, LV2_TIME__beatsPerBar)),
      timeBeatsPerMinute (mapUri (map, LV2_TIME__beatsPerMinute))
{
}

// Lenient, for bar and beat: any numeric atom at least as large as its type, finite.
bool PositionFill::number (const LV2_Atom* atom, double& value) const noexcept
{
    if (atom == nullptr)
        return false;

    if (atom->type == atomDouble && atom->size >= sizeof (double))
        value = bodyAs<double> (atom);
    else if (atom->type == atomFloat && atom->size >= sizeof (float))
        value = bodyAs<float> (atom);
    else if (atom->type == atomLong && atom->size >= sizeof (int64_t))
        value = (double) bodyAs<int64_t> (atom);
    else if (atom->type == atomInt && atom->size >= sizeof (int32_t))
        value = bodyAs<int32_t> (atom);
    else
        return false;

    return std::isfinite (value);
}

// The framework's own reading of a number: exactly the size of its type, converted as it converts.
template <typename T>
juce::Optional<T> PositionFill::hostNumber (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return {};

    if ((atom->type == atomBool || atom->type == atomInt) && atom->size == sizeof (int32_t))
        return static_cast<T> (bodyAs<int32_t> (atom));

    if (atom->type == atomLong && atom->size == sizeof (int64_t))
        return static_cast<T> (bodyAs<int64_t> (atom));

    if (atom->type == atomFloat && atom->size == sizeof (float))
        return static_cast<T> (bodyAs<float> (atom));

    if (atom->type == atomDouble && atom->size == sizeof (double))
        return static_cast<T> (bodyAs<double> (atom));

    return {};
}

bool PositionFill::isPosition (const LV2_Atom_Event* event) const noexcept
{
    return (event->body.type == atomObject || event->body.type == atomBlank)
           && event->body.size >= sizeof (LV2_Atom_Object_Body)
           && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == timePosition;
}

// One walk over the properties; the first of each key counts. A property that does not lie
// inside the object ends the walk.
PositionFill::Fields PositionFill::fieldsOf (const LV2_Atom_Object* position) const noexcept
{
    Fields f;
    const auto* bytes = reinterpret_cast<const uint8_t*> (&position->body);
    const uint64_t end = position->atom.size;

    for (uint64_t at = sizeof (LV2_Atom_Object_Body); at + sizeof (LV2_Atom_Property_Body) <= end;)
    {
        const auto* p = reinterpret_cast<const LV2_Atom_Property_Body*> (bytes + at);
        const uint64_t size = sizeof (LV2_Atom_Property_Body) + (uint64_t) p->value.size;

        if (at + size > end)
            break;

        const LV2_Atom** slot = p->key == timeFrame            ? &f.frame
                                : p->key == timeSpeed          ? &f.speed
                                : p->key == timeBar            ? &f.bar
                                : p->key == timeBarBeat        ? &f.barBeat
                                : p->key == timeBeat           ? &f.beat
                                : p->key == timeBeatUnit       ? &f.beatUnit
                                : p->key == timeBeatsPerBar    ? &f.beatsPerBar
                                : p->key == timeBeatsPerMinute ? &f.beatsPerMinute
                                                               : nullptr;

        if (slot != nullptr && *slot == nullptr)
            *slot = &p->value;

        at += (size + 7) & ~uint64_t { 7 };
    }

    return f;
}

bool PositionFill::beatOf (const Fields& f, double& beat) const noexcept
{
    if (number (f.beat, beat))
        return true;

    double bar = 0.0, barBeat = 0.0, perBar = 0.0, unit = 4.0;

    if (! number (f.bar, bar) || ! number (f.barBeat, barBeat) || ! number (f.beatsPerBar, perBar) || perBar <= 0.0)
        return false;

    // Bars and beats count in the meter's unit; the transport counts quarter notes. A missing or
    // senseless unit is taken as a quarter.
    if (! number (f.beatUnit, unit) || unit < 1.0)
        unit = 4.0;

    beat = (bar * perBar + barBeat) * 4.0 / unit;
    return std::isfinite (beat);
}

// What the framework's reader made of a position, with the beat that bar and beat in the bar give
// when time:beat is missing.
void PositionFill::read (const LV2_Atom_Object* position) noexcept
{
    const auto f = fieldsOf (position);
    PositionInfo p;

    const auto numerator = hostNumber<float> (f.beatsPerBar);
    const auto denominator = hostNumber<int32_t> (f.beatUnit);

    if (numerator.hasValue() && denominator.hasValue())
        p.setTimeSignature (TimeSignature { (int) *numerator, (int) *denominator });

    p.setBpm (hostNumber<float> (f.beatsPerMinute));

    double beat = 0.0;

    if (f.beat != nullptr)
        p.setPpqPosition (hostNumber<double> (f.beat));
    else if (beatOf (f, beat))
        p.setPpqPosition (beat);

    p.setIsPlaying (hostNumber<float> (f.speed).orFallback (0.0f) != 0.0f);
    p.setBarCount (hostNumber<int64_t> (f.bar));

    if (const auto frame = hostNumber<int64_t> (f.frame))
    {
        p.setTimeInSamples (*frame);
        p.setTimeInSeconds ((double) *frame / sampleRate);
    }

    info = p;
}

} // namespace morvanta
