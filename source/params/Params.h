#pragma once

#include "params/ParamTable.h"

#include <atomic>
#include <cstdint>

namespace morvanta
{

// The choices code branches on, by their index in the parameter table.
namespace play   { enum : std::int32_t { takt = 0, fras = 1, tangent = 2 }; }
namespace rytm   { enum : std::int32_t { rak = 0, euklid = 1, stamning = 2, baklanges = 3, slump = 4, fragaSvar = 5 }; }
namespace melody { enum : std::int32_t { rak = 0, prat = 1, arpUpp = 2, arpNer = 3, studs = 4, slump = 5 }; }
namespace input  { enum : std::int32_t { text = 0, mikSpar = 1 }; }
namespace route  { enum : std::int32_t { direkt = 0, vocoder = 1 }; }

// One block's view of all parameters in their own units; engine and effects read nothing else.
struct Params
{
    bool english;
    std::int32_t play;
    std::int32_t rytm;
    std::int32_t div;
    std::int32_t hits;
    std::int32_t steps;
    std::int32_t bars;
    float stepBeats;          // div as beats per step
    std::int32_t groupBars;   // bars as a bar count, 0 for "Fri"
    float swing;
    float gate;
    float stammer;
    float taltempo;
    std::int32_t root;
    std::int32_t melody;
    std::int32_t scale;
    std::int32_t kor;
    std::int32_t oct;
    float autotune;
    float glide;
    float vibrato;
    float kormix;
    float spread;
    std::int32_t input;
    std::int32_t route;
    std::int32_t source;
    float formant;
    float flfo;
    float flfoBeats;
    float breath;
    float bright;
    float sharp;
    std::int32_t bands;
    std::int32_t bandhits;
    float react;
    float bandrytm;
    float sibilans;
    bool frys;
    float ring;
    float ringhz;
    float crush;
    float tonemix;
    float korn;
    std::int32_t tone;
    float ekomix;
    float ekoBeats;
    float ekofb;
    float rummix;
    float rumsize;
    float shimmer;
    float plat;
    float width;
    float drive;
    float volGain;
};

// Nearest whole number, halves away from zero.
std::int32_t nearestInt (float v) noexcept;

// Builds the snapshot from plain values indexed by P (what the processor's atomics hold).
Params makeParams (const float (&values)[kNumParams]) noexcept;

// Reads each atomic once; a null pointer reads as the row's default.
Params snapshotParams (const std::atomic<float>* const (&raw)[kNumParams]) noexcept;

} // namespace morvanta
