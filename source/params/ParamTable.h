#pragma once

#include <cstdint>

namespace morvanta
{

enum class ParamKind : std::int32_t { Float = 0, Int = 1, Choice = 2, Toggle = 3 };

struct ParamDef
{
    const char* id;          // ASCII, stored in projects: never rename
    const char* label;       // UTF-8, Swedish; the name hosts show
    ParamKind kind;
    float minValue;
    float maxValue;
    float defaultValue;
    float skewCentre;        // 0 = linear; else the value at mid-travel
    const char* unit;        // selects the display rule of formatValue
    const char* const* choices;
    int numChoices;
    const char* tip;         // UTF-8, Swedish; "" for none
};

// Row indices of the parameter table: each enumerator is its row's identifier.
enum class P : int
{
#define MORVANTA_PARAM(id, ...) id,
#include "params/ParamRows.h"
#undef MORVANTA_PARAM
};

constexpr int kNumParams = 0
#define MORVANTA_PARAM(...) + 1
#include "params/ParamRows.h"
#undef MORVANTA_PARAM
    ;

// The rows, indexed by P.
const ParamDef* paramDefs() noexcept;
const ParamDef& paramDef (P p) noexcept;

// Index of the row with this identifier, or -1.
int paramIndexOf (const char* id) noexcept;

// The value a saved state that lacks this parameter restores. A parameter added later may give
// new instances a new default while projects saved before it existed keep sounding as they did;
// for every other row this is the default.
float valueForStatesWithout (int index) noexcept;

// The tooltip of a parameter's control by index; "" outside the table.
const char* tipFor (int index) noexcept;

extern const char* const noteName[12];

// Rhythmic choice index to length; indices outside the list are clamped to it.
float divBeats (int index) noexcept;
int barsChoice (int index) noexcept;
float fLfoBeatsFor (int index) noexcept;
float ekoBeatsFor (int index) noexcept;

} // namespace morvanta
