#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvanta
{
// The editor's look: flat dark surfaces, thin outlines, rotary knobs as arcs with a glow.
// Constructed with the palette's colour scheme already applied.
class MorvantaLnF : public juce::LookAndFeel_V4
{
public:
    MorvantaLnF();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool down,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getPopupMenuFont() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
};
} // namespace morvanta
