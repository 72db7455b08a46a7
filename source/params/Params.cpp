#include "params/Params.h"

#include <cmath>
#include <type_traits>

namespace morvanta
{

std::int32_t nearestInt (float v) noexcept
{
    return (std::int32_t) std::lround (v);
}

namespace
{
// The conversions the rows name, from a plain value to its field in Params.
namespace conversion
{
float f (float v) noexcept                   { return v; }
std::int32_t n (float v) noexcept            { return nearestInt (v); }
bool on (float v) noexcept                   { return v > 0.5f; }
bool secondChoice (float v) noexcept         { return nearestInt (v) == 1; }
float flfoBeats (float v) noexcept           { return fLfoBeatsFor (nearestInt (v)); }
float ekoBeats (float v) noexcept            { return ekoBeatsFor (nearestInt (v)); }
float gain (float decibels) noexcept         { return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f; }
} // namespace conversion

#define MORVANTA_PARAM(id, label, kind, min, max, def, skew, unit, choices, type, field, conv, tip) \
    static_assert (std::is_same_v<decltype (Params::field), decltype (conversion::conv (0.0f))>, \
                   "row " #id ": the field's type is not what its conversion gives");
#include "params/ParamRows.h"
#undef MORVANTA_PARAM

} // namespace

Params makeParams (const float (&values)[kNumParams]) noexcept
{
    Params s {};

#define MORVANTA_PARAM(id, label, kind, min, max, def, skew, unit, choices, type, field, conv, tip) \
    s.field = conversion::conv (values[(int) P::id]);
#include "params/ParamRows.h"
#undef MORVANTA_PARAM

    s.stepBeats = divBeats (s.div);
    s.groupBars = barsChoice (s.bars);
    return s;
}

Params snapshotParams (const std::atomic<float>* const (&raw)[kNumParams]) noexcept
{
    float values[kNumParams];

    for (int i = 0; i < kNumParams; ++i)
        values[i] = raw[i] != nullptr ? raw[i]->load (std::memory_order_relaxed) : paramDefs()[i].defaultValue;

    return makeParams (values);
}

} // namespace morvanta
