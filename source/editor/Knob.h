#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace morvanta
{
// A rotary control with its caption and value text underneath. The panel sets the label (already
// translated), the bounds and the parameter attachment; the look comes from MorvantaLnF.
class Knob : public juce::Component
{
public:
    Knob();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;
    juce::String label;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace morvanta
