#include "params/PresetValues.h"

#include "params/Presets.h"

#include <algorithm>

namespace morvanta
{

void presetValues (int index, float (&values)[kNumParams])
{
    for (int i = 0; i < kNumParams; ++i)
        values[i] = paramDefs()[i].defaultValue;

    const auto& presets = factoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    for (const auto& [p, value] : presets[(size_t) index].values)
        values[(int) p] = value;

    const auto& vol = paramDef (P::vol);
    values[(int) P::vol] = std::clamp (values[(int) P::vol] + presetTrims()[(size_t) index], vol.minValue, vol.maxValue);
}

} // namespace morvanta
