#include "editor/Knob.h"

#include "editor/MorvantaColours.h"
#include "sprak/Sprak.h"

namespace morvanta
{
namespace C = MorvantaColours;

Knob::Knob()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi,
                                2.75f * juce::MathConstants<float>::pi, true);
    // The value text is painted by the knob, not the slider.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

void Knob::resized()
{
    const int reserved = label.isNotEmpty() ? 26 : 13;
    slider.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - reserved));
}

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    juce::Rectangle<int> valueLine;

    if (label.isNotEmpty())
    {
        const int c = juce::jmin (h, 26), top = h - c, m = juce::jmin (c, 12);
        g.setColour (C::muted);
        g.setFont (juce::Font (9.5f));
        g.drawText (sprak::tr (label), juce::Rectangle<int> (0, top, w, m), juce::Justification::centred, true);
        valueLine = { 0, top + m, w, c - m };
    }
    else
    {
        const int c = juce::jmin (h, 13);
        valueLine = { 0, h - c, w, c };
    }

    g.setColour (C::text);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (slider.getTextFromValue (slider.getValue()), valueLine, juce::Justification::centred, true);
}
} // namespace morvanta
