#include "params/ParamTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace morvanta
{
namespace
{

constexpr auto F = ParamKind::Float;
constexpr auto I = ParamKind::Int;
constexpr auto C = ParamKind::Choice;
constexpr auto T = ParamKind::Toggle;

// Each row's choices end in a null that is not counted; a row without choices has only the null.
#define MV_NONE
#define MV_CHOICES(...) __VA_ARGS__,
#define MORVANTA_PARAM(id, label, kind, min, max, def, skew, unit, choices, type, field, conversion, tip) \
    constexpr const char* id##Choices[] { choices nullptr };
#include "params/ParamRows.h"
#undef MORVANTA_PARAM
#undef MV_CHOICES
#undef MV_NONE

template <size_t N>
constexpr const char* const* listOrNull (const char* const (&list)[N]) noexcept { return N > 1 ? list : nullptr; }

// The identifier is the enumerator spelt out, so the two cannot drift apart.
constexpr ParamDef table[kNumParams] {
#define MORVANTA_PARAM(id, label, kind, min, max, def, skew, unit, choices, type, field, conversion, tip) \
    { #id, label, kind, min, max, def, skew, unit, listOrNull (id##Choices), (int) std::size (id##Choices) - 1, tip },
#include "params/ParamRows.h"
#undef MORVANTA_PARAM
};

constexpr bool isWhole (float v) noexcept { return v == (float) (long) v; }

// What the layout, the formatter and the snapshot take for granted of a row.
constexpr bool holdsTogether (const ParamDef& d) noexcept
{
    if (! (d.minValue < d.maxValue && d.minValue <= d.defaultValue && d.defaultValue <= d.maxValue))
        return false;

    if (d.skewCentre != 0.0f && ! (d.kind == ParamKind::Float && d.minValue < d.skewCentre && d.skewCentre < d.maxValue))
        return false;

    if (d.kind != ParamKind::Float && ! (isWhole (d.minValue) && isWhole (d.maxValue) && isWhole (d.defaultValue)))
        return false;

    if (d.kind == ParamKind::Toggle && ! (d.minValue == 0.0f && d.maxValue == 1.0f))
        return false;

    if (d.kind == ParamKind::Choice)
        return d.minValue == 0.0f && (int) d.maxValue == d.numChoices - 1;

    return d.numChoices == 0;
}

#define MORVANTA_PARAM(id, ...) \
    static_assert (holdsTogether (table[(int) P::id]), "row " #id ": range, default, skew and choices disagree");
#include "params/ParamRows.h"
#undef MORVANTA_PARAM

template <typename T, size_t N>
T pick (const T (&list)[N], int index) noexcept
{
    return list[std::clamp (index, 0, (int) N - 1)];
}

} // namespace

const char* const noteName[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const ParamDef* paramDefs() noexcept              { return table; }
const ParamDef& paramDef (P p) noexcept           { return table[(int) p]; }

float valueForStatesWithout (int index) noexcept
{
    // Rows whose default differs from what the instance did before the row existed.
    static constexpr struct { P param; float value; } before[] {
        { P::uttal, 0.0f }, // the spelling rules, all there was
    };

    for (const auto& row : before)
        if ((int) row.param == index)
            return row.value;

    return index >= 0 && index < kNumParams ? table[index].defaultValue : 0.0f;
}

const char* tipFor (int index) noexcept
{
    return index >= 0 && index < kNumParams ? table[index].tip : "";
}

int paramIndexOf (const char* id) noexcept
{
    for (int i = 0; i < kNumParams; ++i)
        if (std::strcmp (table[i].id, id) == 0)
            return i;

    return -1;
}

float divBeats (int index) noexcept
{
    static constexpr float beats[] { 0.5f, 0.25f, 1.0f / 3.0f, 1.0f / 6.0f, 0.125f };
    return pick (beats, index);
}

int barsChoice (int index) noexcept
{
    static constexpr int bars[] { 0, 1, 2, 4, 8 };
    return pick (bars, index);
}

float fLfoBeatsFor (int index) noexcept
{
    static constexpr float beats[] { 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f };
    return pick (beats, index);
}

float ekoBeatsFor (int index) noexcept
{
    static constexpr float beats[] { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 1.0f / 3.0f, 2.0f / 3.0f, 0.375f };
    return pick (beats, index);
}

} // namespace morvanta
