#include "editor/RhythmRow.h"

#include "editor/MorvantaColours.h"
#include "processor/MorvantaProcessor.h"
#include "sprak/Sprak.h"

namespace morvanta
{
namespace C = MorvantaColours;

RhythmRow::RhythmRow (MorvantaProcessor& p) : processor (p) {}

void RhythmRow::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (C::ground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (C::line);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);

    const Phrase& phrase = processor.getScratchPhrase (slot);
    const PhraseLabels& labels = processor.getLabels (slot);
    const int cur = processor.playingPhrase.load (std::memory_order_relaxed) == slot
                        ? processor.engine.currentSyllable.load (std::memory_order_relaxed)
                        : -1;

    if (phrase.numEvents <= 0)
    {
        g.setColour (C::muted);
        g.setFont (juce::Font (12.0f));
        g.drawText (sprak::trU ("Skriv något i rutan ovan"), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const auto labelOf = [&labels] (int syllable) -> juce::String
    {
        return syllable >= 0 && syllable < labels.size() ? labels[syllable] : juce::String();
    };

    const juce::Font measure (12.0f, juce::Font::bold);
    const int n = juce::jmin (phrase.numEvents, kMaxEvents);
    float widths[kMaxEvents];
    float total = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto& e = phrase.events[i];
        const bool labelled = e.syllable >= 0 && e.syllable < labels.size();
        const auto text = labelled ? labels[e.syllable] : juce::String ("-");
        const float base = juce::jmax (measure.getStringWidthFloat (text) + 12.0f, 18.0f);
        widths[i] = ((float) e.stretch * 0.5f + 1.0f) * base;
        total += widths[i] + 3.0f;
    }

    const float scale = total > 1.0f ? juce::jmin (1.0f, (w - 8.0f) / total) : juce::jmin (1.0f, w - 8.0f);
    const float fontScale = juce::jmax (0.7f, scale);
    const float bh = h - 10.0f;
    const juce::Font cellFont (12.0f * fontScale, juce::Font::bold);
    float x = 4.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto& e = phrase.events[i];
        const float bw = scale * widths[i];

        if (e.syllable < 0)
        {
            g.setColour (C::line2);
            g.fillRoundedRectangle (x + bw / 4.0f, 5.0f + (bh - 3.0f) / 2.0f, bw / 2.0f, 3.0f, 1.5f);
        }
        else
        {
            const int s = e.syllable;
            const bool current = s == cur;
            const bool inPhrase = s < phrase.numSyllables;
            const bool emphasis = inPhrase && phrase.syllables[s].emphasis;
            const bool wordStart = inPhrase && phrase.syllables[s].wordStart;

            g.setColour (current ? C::cold : emphasis ? C::sodium.withAlpha (0.25f) : C::raised);
            g.fillRoundedRectangle (x, 5.0f, bw, bh, 3.0f);

            g.setColour (current ? C::cold : wordStart ? C::sodiumDk : C::line2);
            g.drawRoundedRectangle (x + 0.5f, 5.5f, juce::jmax (0.0f, bw - 1.0f), juce::jmax (0.0f, bh - 1.0f),
                                    3.0f, 1.0f);

            auto text = labelOf (s);
            if (e.stutter)
                text << "*";

            g.setColour (current ? C::ground : C::text);
            g.setFont (cellFont);
            g.drawText (text, juce::Rectangle<float> (x, 5.0f, bw, bh).toNearestInt(),
                        juce::Justification::centred, true);
        }

        x += (widths[i] + 3.0f) * scale;
    }
}
void RhythmRow::showPhrase (int newSlot)
{
    if (newSlot != slot)
    {
        slot = newSlot;
        repaint();
    }
}
} // namespace morvanta
