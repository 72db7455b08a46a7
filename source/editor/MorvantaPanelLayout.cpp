#include "editor/DrawPanel.h"
#include "editor/MorvantaColours.h"
#include "editor/MorvantaPanel.h"
#include "params/Presets.h"
#include "sprak/Sprak.h"

#include <cmath>

namespace morvanta
{
namespace
{
namespace C = MorvantaColours;
using sprak::tr;
using sprak::trU;

constexpr int id (P p) noexcept { return (int) p; }

// The three combos of a RÖST or TONHÖJD panel share its width in equal cells.
template <typename Place>
void comboTriple (juce::Rectangle<int> area, P a, P b, P c, Place&& place)
{
    const int w3 = (area.getWidth() - 24) / 3;
    place (id (a), { area.getX() + 12, area.getY() + 36, w3, 32 });
    place (id (b), { area.getX() + 12 + w3, area.getY() + 36, w3, 32 });
    place (id (c), { area.getX() + 12 + 2 * w3, area.getY() + 36, w3, 32 });
}

juce::Rectangle<int> belowCombos (juce::Rectangle<int> area)
{
    return { area.getX() + 12, area.getY() + 72, juce::jmax (0, area.getWidth() - 24),
             juce::jmax (0, area.getHeight() - 72) };
}

juce::Rectangle<int> comboBounds (juce::Rectangle<int> cell)
{
    return { cell.getX() + 3, cell.getY() + (cell.getHeight() - 26) / 2, cell.getWidth() - 6, 26 };
}
} // namespace

void MorvantaPanel::place (int index, juce::Rectangle<int> r)
{
    if (index < 0 || index >= kNumParams)
        return;

    if (auto& knob = knobs[(size_t) index])
        knob->setBounds (r);
    else if (auto& combo = combos[(size_t) index])
        combo->setBounds (comboBounds (r));
}

void MorvantaPanel::layoutRow (juce::Rectangle<int> area, std::initializer_list<int> ids, int columns, int rowHeight)
{
    if (columns <= 0)
        return;

    const int cellWidth = area.getWidth() / columns;
    int k = 0;

    for (const int index : ids)
    {
        const juce::Rectangle<int> cell { area.getX() + (k % columns) * cellWidth,
                                          area.getY() + (k / columns) * rowHeight, cellWidth, rowHeight };
        ++k;

        if (index >= 0)
            place (index, cell);
    }
}

void MorvantaPanel::resized()
{
    about.setBounds (getLocalBounds());
    logoArea = { 16, 10, 262, 52 };
    prevButton.setBounds (300, 20, 32, 32);
    presetBox.setBounds (338, 20, 330, 32);
    nextButton.setBounds (674, 20, 32, 32);
    mixDice.setBounds (716, 14, 44, 44);
    undoButton.setBounds (772, 20, 80, 32);
    if (auto& play = combos[(size_t) P::play])
        play->setBounds (880, 12, 110, 24);
    meterArea = { 880, 42, 110, 20 };
    place (id (P::vol), { 1010, 4, 80, 62 });
    place (id (P::oct), { 1096, 4, 80, 62 });

    presetArea = { 16, 72, 250, 604 };

    for (int i = 0; i < groupButtons.size(); ++i)
        groupButtons[i]->setBounds (30 + (i % 3) * 75, 108 + (i / 3) * 29, 71, 25);

    presetList.setBounds (presetArea.getX() + 8, presetArea.getY() + 174, presetArea.getWidth() - 16,
                          presetArea.getHeight() - 182);

    textArea = { 278, 72, 906, 208 };
    voiceArea = { 278, 292, 330, 214 };
    pitchArea = { 620, 292, 330, 214 };
    vocoderArea = { 962, 292, 222, 214 };
    effectArea = { 278, 518, 906, 158 };

    rhythmDice.setBounds (330, 79, 20, 20);
    voiceDice.setBounds (voiceArea.getX() + 52, voiceArea.getY() + 7, 20, 20);
    pitchDice.setBounds (pitchArea.getX() + 86, pitchArea.getY() + 7, 20, 20);
    vocoderDice.setBounds (vocoderArea.getX() + 84, vocoderArea.getY() + 7, 20, 20);
    effectDice.setBounds (effectArea.getX() + 66, effectArea.getY() + 7, 20, 20);

    const auto& T = textArea;
    textBox.setBounds (T.getX() + 12, T.getY() + 32, T.getWidth() - 378, 40);
    // How the text becomes sounds sits beside the text it reads.
    place (id (P::uttal), { T.getRight() - 360, T.getY() + 32, 118, 40 });
    wordDiceButton.setBounds (T.getRight() - 240, T.getY() + 32, 136, 40);
    freezeButton.setBounds (T.getRight() - 98, T.getY() + 32, 86, 40);
    rhythmRow.setBounds (T.getX() + 12, T.getY() + 80, T.getWidth() - 24, 36);

    // In the title bar, between the rhythm dice and the signs.
    for (int i = 0; i < phraseButtons.size(); ++i)
        phraseButtons[i]->setBounds (362 + i * 26, 78, 24, 22);
    keyboard.setBounds (16, 688, 1168, 84);

    place (id (P::rytm), { T.getX() + 12, T.getY() + 124, 124, 36 });
    place (id (P::div), { T.getX() + 136, T.getY() + 124, 104, 36 });
    place (id (P::bars), { T.getX() + 12, T.getY() + 164, 124, 36 });
    place (id (P::lang), { T.getX() + 136, T.getY() + 164, 104, 36 });
    layoutRow ({ T.getX() + 252, T.getY() + 120, T.getWidth() - 264, 84 },
               { id (P::hits), id (P::steps), id (P::swing), id (P::gate), id (P::stammer), id (P::taltempo) }, 6, 84);

    const auto placer = [this] (int index, juce::Rectangle<int> r) { place (index, r); };

    comboTriple (voiceArea, P::input, P::route, P::source, placer);
    layoutRow (belowCombos (voiceArea),
               { id (P::formant), id (P::flfo), id (P::flfodiv), id (P::breath), id (P::bright), id (P::sharp) }, 4, 70);

    comboTriple (pitchArea, P::melody, P::scale, P::kor, placer);
    layoutRow (belowCombos (pitchArea),
               { id (P::root), id (P::autotune), id (P::glide), id (P::vibrato), id (P::kormix), id (P::spread),
                 id (P::bend), id (P::anslag) }, 4, 70);

    const auto& V = vocoderArea;
    layoutRow ({ V.getX() + 8, V.getY() + 34, juce::jmax (0, V.getWidth() - 16), juce::jmax (0, V.getHeight() - 34) },
               { id (P::bands), id (P::react), id (P::sibilans), id (P::bandrytm), id (P::bandhits) }, 3, 86);

    const auto& E = effectArea;
    place (id (P::tone), { E.getX() + 12, E.getY() + 40, 112, 32 });
    place (id (P::ekodiv), { E.getX() + 12, E.getY() + 100, 112, 32 });
    layoutRow ({ E.getX() + 130, E.getY() + 10, E.getWidth() - 142, 146 },
               { id (P::ring), id (P::ringhz), id (P::crush), id (P::tonemix), id (P::korn), id (P::drive),
                 id (P::width), id (P::ekomix), id (P::ekofb), id (P::rummix), id (P::rumsize), id (P::shimmer),
                 id (P::plat), -1 },
               7, 73);

    keyboard.setKeyWidth (31.6111107f);
    keyboard.setLowestVisibleKey (36);
}

void MorvantaPanel::paint (juce::Graphics& g)
{
    g.fillAll (C::ground);

    g.setColour (C::sodium.withAlpha (0.025f));
    for (int y = 0; y < kHeight; y += 3)
        g.fillRect (0, y, kWidth, 1);

    g.setColour (C::sodium);
    g.setFont (juce::Font (40.0f, juce::Font::bold).withHorizontalScale (0.82f));
    g.drawText (tr ("MORVANTA"), logoArea.getX() + 30, logoArea.getY(), juce::jmax (0, logoArea.getWidth() - 30),
                juce::jmax (0, logoArea.getHeight() - 14), juce::Justification::centredLeft, false);

    // Broadcast icon: waves radiating to the right of a dot.
    const auto cx = (float) logoArea.getX() + 10.0f, cy = (float) logoArea.getY() + 19.0f;
    for (int i = 0; i < 3; ++i)
    {
        const auto radius = 5.0f + 5.0f * (float) i;
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, 0.35f, 2.8f, true);
        g.setColour (C::cold.withAlpha (1.0f - 0.25f * (float) i));
        g.strokePath (arc, juce::PathStrokeType (2.0f));
    }
    g.setColour (C::cold);
    g.fillEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);

    g.setColour (C::sodium);
    g.setFont (juce::Font (9.0f, juce::Font::plain));
    g.drawText (juce::String::fromUTF8 ("TORNHAGGARNA · TRUNDELVIK AUDIO"), logoArea.getX(),
                logoArea.getBottom() - 14, logoArea.getWidth(), 14, juce::Justification::centredLeft, false);

    drawPanel (g, presetArea, juce::String::fromUTF8 ("SÄNDNINGAR"),
               juce::String ((int) factoryPresets().size()) + " " + tr ("ljud"));
    drawPanel (g, textArea, "TEXT",
               juce::String::fromUTF8 ("-  paus     *  stamning     ~  dra ut     !  hårt     ?  fråga"));
    drawPanel (g, voiceArea, juce::String::fromUTF8 ("RÖST"), {});
    drawPanel (g, pitchArea, juce::String::fromUTF8 ("TONHÖJD"), {});
    drawPanel (g, vocoderArea, "VOCODER", {});
    drawPanel (g, effectArea, "EFFEKT", {});

    g.setColour (C::muted);
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.drawText (tr (groupInfo (shownGroup)), presetArea.getX() + 12, presetArea.getY() + 152, presetArea.getWidth() - 24,
                16, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (8.5f, juce::Font::bold));
    for (int i = 0; i < kNumParams; ++i)
    {
        if (i == id (P::play) || combos[(size_t) i] == nullptr)
            continue;

        const auto r = combos[(size_t) i]->getBounds();
        g.drawText (tr (juce::String::fromUTF8 (paramDefs()[i].label)), r.getX(), r.getY() - 11, r.getWidth(), 10,
                    juce::Justification::centred, true);
    }

    paintMeter (g);
}

void MorvantaPanel::paintMeter (juce::Graphics& g) const
{
    const auto& M = meterArea;
    const bool limiting = meterReduction > 0.02f;
    const int labelHeight = juce::jmin (11, M.getHeight());

    g.setColour (C::muted);
    g.setFont (juce::Font (9.0f, juce::Font::plain));
    g.drawText (limiting ? trU ("NIVÅ · VENTIL") : trU ("NIVÅ"), M.getX(), M.getY(), M.getWidth(), labelHeight,
                juce::Justification::centredLeft, false);

    const juce::Rectangle<float> bar ((float) M.getX(), (float) (M.getY() + labelHeight), (float) M.getWidth(),
                                      (float) juce::jmin (7, M.getHeight() - labelHeight));
    g.setColour (C::line);
    g.fillRoundedRectangle (bar, 3.0f);

    float fill = 0.0f;
    if (meterLevel > 0.0f)
    {
        const auto dB = 20.0f * std::log10 (meterLevel);
        if (dB > -60.0f)
            fill = juce::jlimit (0.0f, bar.getWidth(), bar.getWidth() * (dB + 60.0f) / 60.0f);
    }

    if (fill > 0.0f)
    {
        g.setColour (limiting ? C::cold : C::sodium);
        g.fillRoundedRectangle (bar.withWidth (fill), 3.0f);
    }
}
} // namespace morvanta
