#include "editor/DrawPanel.h"

#include "editor/MorvantaColours.h"
#include "sprak/Sprak.h"

namespace morvanta
{
namespace C = MorvantaColours;

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                const juce::String& subtitle)
{
    g.setColour (C::panel);
    g.fillRoundedRectangle (area.toFloat(), 6.0f);

    g.setColour (C::line);
    g.drawRoundedRectangle ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                            (float) juce::jmax (0, area.getWidth() - 1),
                            (float) juce::jmax (0, area.getHeight() - 1), 6.0f, 1.0f);

    if (title.isEmpty())
        return;

    const juce::Rectangle<int> strip (area.getX() + 12, area.getY() + 8, juce::jmax (0, area.getWidth() - 24),
                                      juce::jmin (16, juce::jmax (0, area.getHeight() - 16)));
    g.setColour (C::text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (sprak::tr (title), strip, juce::Justification::centredLeft, false);

    if (subtitle.isEmpty())
        return;

    g.setColour (C::muted);
    g.setFont (juce::Font (10.0f));
    g.drawText (sprak::tr (subtitle), strip, juce::Justification::centredRight, false);
}
} // namespace morvanta
