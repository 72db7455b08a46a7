#include "params/Presets.h"
#include "processor/MorvantaProcessor.h"

#include <algorithm>

using namespace morvanta;

void MorvantaProcessor::loadPreset (int index)
{
    const auto& presets = factoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    pushUndo();

    const Preset& preset = presets[(size_t) index];
    float values[kNumParams];

    for (int i = 0; i < kNumParams; ++i)
        values[i] = paramDefs()[i].defaultValue;

    for (const auto& [p, value] : preset.values)
        values[(int) p] = value;

    const auto& volDef = paramDef (P::vol);
    values[(int) P::vol] = std::clamp (values[(int) P::vol] + presetTrims()[(size_t) index],
                                       volDef.minValue, volDef.maxValue);

    // Every parameter is written, changed or not, so the host's view matches the preset exactly.
    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamDef& def = paramDefs()[i];

        if (auto* param = apvts.getParameter (def.id))
            param->setValueNotifyingHost (param->convertTo0to1 (std::clamp (values[i], def.minValue, def.maxValue)));
    }

    parameterSweeps.fetch_add (1);
    currentPreset.store (index);
    apvts.state.setProperty ("group", preset.group, nullptr);

    text = preset.text;
    reparse();

    resetRequested.store (true);
}

juce::String MorvantaProcessor::currentGroup() const
{
    const auto& presets = factoryPresets();
    const int index = currentPreset.load();

    if (index >= 0 && index < (int) presets.size())
        return presets[(size_t) index].group;

    return apvts.state.getProperty ("group", "ROBOT").toString();
}

int MorvantaProcessor::getNumPrograms()
{
    return (int) factoryPresets().size();
}

int MorvantaProcessor::getCurrentProgram()
{
    return std::max (0, currentPreset.load());
}

void MorvantaProcessor::setCurrentProgram (int index)
{
    loadPreset (index);
}

const juce::String MorvantaProcessor::getProgramName (int index)
{
    const auto& presets = factoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return {};

    const auto& preset = presets[(size_t) index];
    return preset.group + " - " + preset.name;
}
