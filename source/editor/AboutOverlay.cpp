#include "editor/AboutOverlay.h"

#include "editor/MorvantaColours.h"
#include "sprak/Sprak.h"

namespace morvanta
{
namespace C = MorvantaColours;

const char* const AboutOverlay::kHeading = "Ett ljud från betongen";

const char* const AboutOverlay::kStory[kStoryRuns] = {
    "Det började en vinternatt på klubben ",
    "Kranvik",
    ", en gammal hamnlagerlokal vars plåtväggar skramlade när basen gick. Där byggde vi trummaskinen ",
    "TORNHAGGARNA",
    " av trasiga radioapparater och ett gammalt talsyntes-chip. ",
    "MORVANTA",
    " är dess röst: den läser det du skriver, i takt, som en robot som har lärt sig sjunga. ",
    "Trundelvik AUDIO",
    " bygger fortfarande allt för hand, för dem som gör musik när alla andra sover.",
};

void AboutOverlay::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    constexpr int cardW = 680, cardH = 540;
    const int cx = (getWidth() - cardW) / 2, cy = (getHeight() - cardH) / 2;
    const float fx = (float) cx, fy = (float) cy;

    g.fillAll (C::ground.withAlpha (0.9f));

    g.setColour (C::panel);
    g.fillRoundedRectangle (fx, fy, (float) cardW, (float) cardH, 8.0f);
    g.setColour (C::sodium);
    g.drawRoundedRectangle (fx + 0.5f, fy + 0.5f, (float) cardW - 1.0f, (float) cardH - 1.0f, 8.0f, 1.2f);

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (cx + 1, cy, cardW - 2, 10);
        juce::Path stripes;

        for (float u = fx + 1.0f - 20.0f; u < fx + (float) cardW - 1.0f; u += 20.0f)
        {
            stripes.startNewSubPath (u, fy + 10.0f);
            stripes.lineTo (u + 10.0f, fy);
            stripes.lineTo (u + 20.0f, fy);
            stripes.lineTo (u + 10.0f, fy + 10.0f);
            stripes.closeSubPath();
        }

        g.setColour (C::sodium);
        g.fillPath (stripes);
    }

    const int tx = cx + 44, tw = 592;
    const auto line = [&] (const juce::String& text, int y, int height, juce::Colour colour, const juce::Font& font)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, tx, y, tw, height, juce::Justification::centredLeft, true);
    };

    line (sprak::tr ("TRUNDELVIK AUDIO PRESENTS"), cy + 36, 16, C::cold, juce::Font (11.0f, juce::Font::bold));
    line (sprak::tr ("TORNHAGGARNA"), cy + 52, 48, C::sodium,
          juce::Font (46.0f, juce::Font::bold).withHorizontalScale (0.8f));
    line (sprak::trU ("TRUNDELVIK AUDIO"), cy + 100, 16, C::muted, juce::Font (10.5f));
    line (sprak::trU (kHeading), cy + 138, 30, C::text, juce::Font (24.0f, juce::Font::bold));

    juce::AttributedString story;
    story.setLineSpacing (5.0f);
    story.setJustification (juce::Justification::left);
    story.setWordWrap (juce::AttributedString::byWord);

    for (int i = 0; i < kStoryRuns; ++i)
    {
        const bool name = i % 2 == 1;
        story.append (sprak::trU (kStory[i]), juce::Font (14.5f, name ? juce::Font::bold : juce::Font::plain),
                      name ? C::sodium : C::text);
    }

    juce::TextLayout layout;
    layout.createLayout (story, (float) tw);
    layout.draw (g, juce::Rectangle<float> ((float) tx, fy + 178.0f, (float) tw,
                                            juce::jmin (336.0f, layout.getHeight() + 4.0f)));

    const juce::Rectangle<int> footer (tx, cy + 502, tw, 18);
    g.setColour (C::muted);
    g.setFont (juce::Font (10.5f));
    g.drawText (title + sprak::trU ("  ·  ") + subtitle, footer, juce::Justification::centredLeft, true);
    g.drawText (sprak::trU ("Klicka för att stänga"), footer, juce::Justification::centredRight, true);
}
} // namespace morvanta
