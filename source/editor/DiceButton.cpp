#include "editor/DiceButton.h"

#include "editor/MorvantaColours.h"
#include "sprak/Sprak.h"

namespace morvanta
{
DiceButton::DiceButton (const juce::String& tooltip)
    : juce::Button ("dice"),
      face (juce::Random::getSystemRandom().nextInt (6) + 1),
      colour (MorvantaColours::sodium)
{
    setTooltip (tooltip.isNotEmpty() ? tooltip : sprak::tr ("Slumpa"));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DiceButton::clicked()
{
    // k never reaches 5, which would map the face onto itself.
    const int k = juce::Random::getSystemRandom().nextInt (5);
    face = ((face + k) % 6) + 1;
    repaint();
}

void DiceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = juce::jmin (w, h) - 2.0f;
    auto square = juce::Rectangle<float> (w / 2.0f - s / 2.0f, h / 2.0f - s / 2.0f, s, s);

    if (down)
        square = { square.getX() + 1.0f, square.getY() + 1.0f, juce::jmax (0.0f, s - 2.0f),
                   juce::jmax (0.0f, s - 2.0f) };

    const auto tint = highlighted ? colour.brighter (0.25f) : colour;
    const float corner = 0.22f * s;

    g.setColour (tint.withAlpha (highlighted ? 0.28f : 0.16f));
    g.fillRoundedRectangle (square, corner);
    g.setColour (tint);
    g.drawRoundedRectangle (square.getX() + 0.6f, square.getY() + 0.6f,
                            juce::jmax (0.0f, square.getWidth() - 1.2f),
                            juce::jmax (0.0f, square.getHeight() - 1.2f), corner, 1.2f);

    const float d = juce::jmax (2.0f, 0.17f * s);
    const auto pip = [&] (float u, float v)
    {
        const juce::Point<float> c (square.getX() + u * square.getWidth(), square.getY() + v * square.getHeight());
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (c));
    };

    if (face % 2 == 1)
        pip (0.5f, 0.5f);

    if (face >= 2)
    {
        pip (0.28f, 0.28f);
        pip (0.72f, 0.72f);
    }

    if (face >= 4)
    {
        pip (0.72f, 0.28f);
        pip (0.28f, 0.72f);
    }

    if (face == 6)
    {
        pip (0.28f, 0.5f);
        pip (0.72f, 0.5f);
    }
}
} // namespace morvanta
