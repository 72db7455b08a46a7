#include "editor/MorvantaLnF.h"

#include "editor/MorvantaColours.h"

namespace morvanta
{
namespace C = MorvantaColours;

MorvantaLnF::MorvantaLnF()
{
    const std::pair<int, juce::Colour> scheme[] = {
        { juce::ResizableWindow::backgroundColourId,          C::ground },
        { juce::TextButton::buttonColourId,                   C::raised },
        { juce::TextButton::buttonOnColourId,                 C::sodium },
        { juce::TextButton::textColourOffId,                  C::text },
        { juce::TextButton::textColourOnId,                   C::ground },
        { juce::ComboBox::backgroundColourId,                 C::raised },
        { juce::ComboBox::textColourId,                       C::text },
        { juce::ComboBox::outlineColourId,                    C::line2 },
        { juce::ComboBox::arrowColourId,                      C::sodium },
        { juce::PopupMenu::backgroundColourId,                C::panel },
        { juce::PopupMenu::textColourId,                      C::text },
        { juce::PopupMenu::highlightedBackgroundColourId,     C::sodium },
        { juce::PopupMenu::highlightedTextColourId,           C::ground },
        { juce::PopupMenu::headerTextColourId,                C::muted },
        { juce::Slider::rotarySliderFillColourId,             C::sodium },
        { juce::Slider::textBoxTextColourId,                  C::text },
        { juce::Slider::textBoxBackgroundColourId,            C::raised },
        { juce::Slider::textBoxOutlineColourId,               C::line2 },
        { juce::Label::textColourId,                          C::text },
        { juce::ListBox::backgroundColourId,                  C::panel },
        { juce::ScrollBar::thumbColourId,                     C::line2 },
        { juce::ToggleButton::textColourId,                   C::text },
        { juce::ToggleButton::tickColourId,                   C::sodium },
    };

    for (const auto& [id, colour] : scheme)
        setColour (id, colour);
}

void MorvantaLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                        const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const auto r = juce::Rectangle<float> (0.5f, 0.5f,
                                           juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                           juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    const bool on = button.getToggleState();
    const auto base = on ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;
    const auto fill = down ? base.brighter (0.15f) : highlighted ? base.brighter (0.06f) : base;
    const auto outline = on ? fill : highlighted ? C::sodium.withAlpha (0.6f) : C::line2;

    g.setColour (fill);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

juce::Font MorvantaLnF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (juce::jmin (0.5f * (float) buttonHeight, 13.0f), juce::Font::bold);
}

void MorvantaLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& box)
{
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f),
                                           juce::jmax (0.0f, (float) height - 1.0f));
    g.setColour (C::raised);
    g.fillRoundedRectangle (r, 4.0f);

    // The box's own label takes the focus while it is being edited, so "inside" counts too.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool focus = focused != nullptr && (focused == &box || box.isParentOf (focused));
    g.setColour (focus ? C::sodium : C::line2);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const auto w = (float) width, mid = (float) height / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (w - 18.0f, mid - 2.0f, w - 10.0f, mid - 2.0f, w - 14.0f, mid + 3.0f);
    g.setColour (C::sodium);
    g.fillPath (arrow);
}

juce::Font MorvantaLnF::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (13.0f, juce::Font::bold);
}

void MorvantaLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (6, 1, box.getWidth() - 24, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box)); // repaints only when the font differs
}

juce::Font MorvantaLnF::getPopupMenuFont()
{
    return juce::Font (14.0f);
}

void MorvantaLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const auto area = juce::Rectangle<float> ((float) x + 2.0f, (float) y + 2.0f,
                                              (float) width - 4.0f, (float) height - 4.0f);
    const float side = juce::jmin (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    const float lw = juce::jmax (0.09f * side, 2.5f);
    const float r = juce::jmax (0.0f, side - lw) / 2.0f;
    const auto centre = square.getCentre();

    const juce::PathStrokeType flat (lw, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (C::line);
    g.strokePath (track, flat);

    const float a = startAngle + sliderPos * (endAngle - startAngle);
    const auto range = slider.getRange();
    const bool bipolar = range.getStart() < 0.0 && range.getEnd() > 0.0;
    const float from = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;
    const float lo = juce::jmin (from, a), hi = juce::jmax (from, a);

    // A zero-length arc would still leave the glow's round caps as a dot.
    if (hi > lo)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, r, r, 0.0f, lo, hi, true);

        if (slider.isEnabled())
        {
            const auto colour = slider.findColour (juce::Slider::rotarySliderFillColourId);
            g.setColour (colour.withAlpha (0.16f));
            g.strokePath (value, juce::PathStrokeType (lw * 2.4f, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
            g.setColour (colour);
        }
        else
        {
            g.setColour (C::muted);
        }

        g.strokePath (value, flat);
    }

    const float inset = 1.7f * lw;
    const float d = juce::jmax (0.0f, side - 2.0f * inset);
    const auto disc = juce::Rectangle<float> (square.getX() + inset, square.getY() + inset, d, d);
    g.setColour (C::raised);
    g.fillEllipse (disc);
    g.setColour (C::line2);
    g.drawEllipse (disc, 1.0f);

    juce::Path pointer;
    pointer.addRoundedRectangle (centre.x - 1.5f, disc.getY() + 3.0f, 3.0f, 0.32f * d, 1.5f);
    g.setColour (C::knobPointer);
    g.fillPath (pointer, juce::AffineTransform::rotation (a, centre.x, centre.y));
}
} // namespace morvanta
