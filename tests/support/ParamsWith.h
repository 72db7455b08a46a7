#pragma once

#include "params/Params.h"

#include <initializer_list>
#include <utility>
#include <vector>

using ParamChanges = std::vector<std::pair<morvanta::P, float>>;

// A parameter snapshot at the defaults but for the given values, as the processor would take it.
inline morvanta::Params paramsWith (const ParamChanges& changes)
{
    float values[morvanta::kNumParams];

    for (int i = 0; i < morvanta::kNumParams; ++i)
        values[i] = morvanta::paramDefs()[i].defaultValue;

    for (const auto& [p, v] : changes)
        values[(int) p] = v;

    return morvanta::makeParams (values);
}

inline morvanta::Params paramsWith (std::initializer_list<std::pair<morvanta::P, float>> changes)
{
    return paramsWith (ParamChanges (changes));
}
