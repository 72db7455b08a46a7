#include "editor/MorvantaColours.h"
#include "editor/MorvantaPanel.h"
#include "params/Presets.h"
#include "processor/MorvantaProcessor.h"

namespace morvanta
{
namespace C = MorvantaColours;

void MorvantaPanel::showGroup (const juce::String& name)
{
    shownGroup = name;
    rows.clearQuick();

    const auto& presets = factoryPresets();
    for (int i = 0; i < (int) presets.size(); ++i)
        if (presets[(size_t) i].group == name)
            rows.add (i);

    for (auto* button : groupButtons)
        button->setToggleState (button->getName() == name, juce::dontSendNotification);

    presetList.updateContent();
    presetList.repaint();
    repaint (presetArea);
}

void MorvantaPanel::step (int delta)
{
    const auto& presets = factoryPresets();
    const int n = (int) presets.size();
    const int current = processor.currentPreset.load();

    if (n == 0)
        return;

    if (current >= 0)
    {
        processor.loadPreset (((current + delta) % n + n) % n);
        return;
    }

    // A rolled sound has no neighbours: start again from its group's first preset.
    const auto group = processor.currentGroup();
    for (int i = 0; i < n; ++i)
    {
        if (presets[(size_t) i].group == group)
        {
            processor.loadPreset (i);
            return;
        }
    }

    processor.loadPreset (0);
}

int MorvantaPanel::getNumRows()
{
    return rows.size();
}

void MorvantaPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (row < 0 || row >= rows.size())
        return;

    const int p = rows[row];
    const bool current = p == processor.currentPreset.load();
    const int bw = juce::jmax (0, width - 4), bh = juce::jmax (0, height - 2);
    const int numberWidth = juce::jmin (bw, 28);
    const juce::Rectangle<float> cell (2.0f, 1.0f, (float) bw, (float) bh);

    if (current)
    {
        g.setColour (C::sodium.withAlpha (0.9f));
        g.fillRoundedRectangle (cell, 3.0f);
    }
    else if (row % 2 == 0)
    {
        g.setColour (C::raised.withAlpha (0.5f));
        g.fillRoundedRectangle (cell, 3.0f);
    }

    g.setColour (current ? C::ground : C::muted);
    g.setFont (juce::Font (10.0f, juce::Font::plain));
    g.drawText (juce::String (row + 1).paddedLeft ('0', 2), 2, 1, numberWidth, bh, juce::Justification::centred, false);

    g.setColour (current ? C::ground : C::text);
    g.setFont (juce::Font (13.0f, current ? juce::Font::bold : juce::Font::plain));
    g.drawText (factoryPresets()[(size_t) p].name, numberWidth + 2, 1, bw - numberWidth, bh,
                juce::Justification::centredLeft, true);
}

void MorvantaPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < rows.size())
        processor.loadPreset (rows[row]);
}
} // namespace morvanta
