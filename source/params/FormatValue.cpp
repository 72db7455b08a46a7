#include "params/FormatValue.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace morvanta
{
namespace
{

// Hosts may run with any LC_NUMERIC; display texts must not turn "1.5" into "1,5".
juce::String fixed (double v, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, decimals);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String general (double v)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::general, 6);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

long nearest (double v)         { return std::lround (v); }
juce::String sign (double v)    { return v > 0.0 ? "+" : ""; }

bool unitIs (const ParamDef& def, const char* unit) { return std::strcmp (def.unit, unit) == 0; }

} // namespace

juce::String formatValue (const ParamDef& def, float value)
{
    const double v = value;

    if (unitIs (def, "Hz"))
    {
        if (v < 1000.0)
            return (v < 10.0 ? fixed (v, 2) : general (v)) + " Hz";

        return fixed (v / 1000.0, 1) + " kHz";
    }

    if (unitIs (def, "s"))
        return v < 1.0 ? juce::String (nearest (v * 1000.0)) + " ms" : fixed (v, 2) + " s";

    if (unitIs (def, "ms"))
        return juce::String (nearest (v)) + " ms";

    if (unitIs (def, "dB"))
        return sign (v) + fixed (v, 1) + " dB";

    if (unitIs (def, "c"))
        return juce::String (nearest (v)) + " c";

    if (unitIs (def, "st"))
        return sign (v) + fixed (v, 1) + " st";

    if (unitIs (def, "x"))
        return fixed (v, 2) + "x";

    if (unitIs (def, "note"))
    {
        const auto n = nearest (v);
        return juce::String (noteName[((n % 12) + 12) % 12]) + juce::String (n / 12 - 2);
    }

    if (def.kind == ParamKind::Int)
    {
        const auto n = nearest (v);
        return (def.minValue < 0.0f ? sign ((double) n) : juce::String()) + juce::String (n);
    }

    if (def.minValue >= 0.0f)
    {
        const double position = (v - def.minValue) / ((double) def.maxValue - def.minValue);
        return juce::String (nearest (position * 100.0)) + " %";
    }

    return sign (v) + juce::String (nearest (v * 100.0)) + " %";
}

} // namespace morvanta
