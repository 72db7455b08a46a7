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
};

// Row indices of the parameter table; the enumerators bear the identifiers.
enum class P : int
{
    lang, play, rytm, div, hits, steps, bars, swing, gate, stammer,
    taltempo, root, melody, scale, autotune, glide, vibrato, oct, kor, kormix,
    spread, input, route, source, formant, flfo, flfodiv, breath, bright, sharp,
    bands, react, bandrytm, bandhits, frys, sibilans, ring, ringhz, crush, tone,
    tonemix, korn, ekomix, ekodiv, ekofb, rummix, rumsize, shimmer, plat, width,
    drive, vol
};

constexpr int kNumParams = 52;
static_assert ((int) P::vol == kNumParams - 1);

// The 52 rows, indexed by P.
const ParamDef* paramDefs() noexcept;
const ParamDef& paramDef (P p) noexcept;

// Index of the row with this identifier, or -1.
int paramIndexOf (const char* id) noexcept;

extern const char* const noteName[12];

// Rhythmic choice index to length; indices outside the list are clamped to it.
float divBeats (int index) noexcept;
int barsChoice (int index) noexcept;
float fLfoBeatsFor (int index) noexcept;
float ekoBeatsFor (int index) noexcept;

} // namespace morvanta
