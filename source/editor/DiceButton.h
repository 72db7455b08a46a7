#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvanta
{
// A button drawn as a die; every click shows a different face.
class DiceButton : public juce::Button
{
public:
    // An empty tooltip gives the translated "Slumpa".
    explicit DiceButton (const juce::String& tooltip);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    // Public so a click's effect on the face can be driven without a mouse.
    void clicked() override;

    int face;
    juce::Colour colour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceButton)
};
} // namespace morvanta
