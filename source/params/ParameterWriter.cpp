#include "params/ParameterWriter.h"

#include <algorithm>

namespace morvanta
{

void writeParameters (juce::AudioProcessorValueTreeState& state, const float (&values)[kNumParams],
                      const bool (*mask)[kNumParams])
{
    for (int i = 0; i < kNumParams; ++i)
    {
        if (mask != nullptr && ! (*mask)[i])
            continue;

        const ParamDef& def = paramDefs()[i];

        if (auto* param = state.getParameter (def.id))
            param->setValueNotifyingHost (param->convertTo0to1 (std::clamp (values[i], def.minValue, def.maxValue)));
    }
}

} // namespace morvanta
