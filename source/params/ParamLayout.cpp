#include "params/ParamLayout.h"

#include "params/FormatValue.h"
#include "params/ParamTable.h"

#include <cmath>

namespace morvanta
{
namespace
{

// Whole numbers are steps, not a continuum: marked discrete, hosts get the values as a menu of
// their display texts (GRUNDTON as note names) instead of a slider.
class WholeNumberParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

} // namespace

float skewForCentre (float minValue, float maxValue, float centre) noexcept
{
    return (float) (std::log (0.5) / std::log (((double) centre - minValue) / ((double) maxValue - minValue)));
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamDef def = paramDefs()[i];
        const juce::ParameterID pid { def.id, 1 };
        const auto name = juce::String::fromUTF8 (def.label);

        switch (def.kind)
        {
            case ParamKind::Float:
            {
                juce::NormalisableRange<float> range (def.minValue, def.maxValue);

                if (def.skewCentre > 0.0f)
                    range.skew = skewForCentre (def.minValue, def.maxValue, def.skewCentre);

                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, name, range, def.defaultValue,
                    juce::AudioParameterFloatAttributes()
                        .withStringFromValueFunction ([def] (float v, int) { return formatValue (def, v); })));
                break;
            }

            case ParamKind::Int:
                layout.add (std::make_unique<WholeNumberParameter> (
                    pid, name, (int) def.minValue, (int) def.maxValue, (int) def.defaultValue,
                    juce::AudioParameterIntAttributes()
                        .withStringFromValueFunction ([def] (int v, int) { return formatValue (def, (float) v); })));
                break;

            case ParamKind::Choice:
            {
                juce::StringArray choices;

                for (int c = 0; c < def.numChoices; ++c)
                    choices.add (def.choices[c] != nullptr ? juce::String::fromUTF8 (def.choices[c]) : juce::String());

                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, name, choices, (int) def.defaultValue));
                break;
            }

            case ParamKind::Toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, name, def.defaultValue > 0.5f));
                break;
        }
    }

    return layout;
}

} // namespace morvanta
