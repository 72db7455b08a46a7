#include "params/ParamGuard.h"

#include <cmath>

namespace morvanta
{

ParameterGuard::ParameterGuard (juce::AudioProcessor& p) : processor (p)
{
    const auto& params = processor.getParameters();
    jassert (params.size() == kNumParams);

    for (int i = 0; i < params.size() && i < kNumParams; ++i)
    {
        lastGood[i].store (params[i]->getValue());
        params[i]->addListener (this);
    }
}

ParameterGuard::~ParameterGuard()
{
    for (auto* param : processor.getParameters())
        param->removeListener (this);
}

void ParameterGuard::parameterValueChanged (int index, float newValue)
{
    if (index < 0 || index >= kNumParams)
        return;

    if (std::isfinite (newValue))
    {
        lastGood[index].store (newValue, std::memory_order_relaxed);
        return;
    }

    // Setting it again calls back here, with a number this time.
    processor.getParameters()[index]->setValueNotifyingHost (lastGood[index].load (std::memory_order_relaxed));
}

} // namespace morvanta
