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
// A member per row of params/ParamRows.h (its type and field columns), then what is derived from them.
struct Params
{
#define MORVANTA_PARAM(id, label, kind, min, max, def, skew, unit, choices, type, field, conversion, tip) type field;
#include "params/ParamRows.h"
#undef MORVANTA_PARAM

    float stepBeats;          // div as beats per step
    std::int32_t groupBars;   // bars as a bar count, 0 for "Fri"
};

// Nearest whole number, halves away from zero.
std::int32_t nearestInt (float v) noexcept;

// Builds the snapshot from plain values indexed by P (what the processor's atomics hold).
Params makeParams (const float (&values)[kNumParams]) noexcept;

// Reads each atomic once; a null pointer reads as the row's default.
Params snapshotParams (const std::atomic<float>* const (&raw)[kNumParams]) noexcept;

} // namespace morvanta
