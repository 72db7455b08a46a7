#include "editor/MorvantaPanel.h"
#include "processor/MorvantaProcessor.h"
#include "sprak/Sprak.h"

namespace morvanta
{
namespace
{
constexpr float kDimmed = 0.35f;
constexpr float kMeterDecay = 0.85f;

int rounded (const std::atomic<float>* value) noexcept
{
    return value != nullptr ? juce::roundToInt (value->load()) : 0;
}

// Component opacity is held in 8 bits: compare there, so an unchanged alpha never repaints.
void setAlphaIfChanged (juce::Component* c, float alpha)
{
    if (c != nullptr && juce::roundToInt (c->getAlpha() * 255.0f) != juce::roundToInt (alpha * 255.0f))
        c->setAlpha (alpha);
}
} // namespace

void MorvantaPanel::mouseDown (const juce::MouseEvent& e)
{
    if (logoArea.contains (e.x, e.y))
    {
        about.setVisible (true);
        about.toFront (false);
    }
}

void MorvantaPanel::timerCallback()
{
    followPreset();
    handOverText();

    const int parse = processor.parseCount.load();
    if (parse != lastTextParse)
    {
        lastTextParse = parse;
        // Never over what the user is typing.
        if (! textDirty && textBox.getText() != processor.getText())
            textBox.setText (processor.getText(), false);
    }

    const int syllable = processor.engine.currentSyllable.load();
    if (syllable != lastSyllable || parse != lastRowParse)
    {
        lastSyllable = syllable;
        lastRowParse = parse;
        rhythmRow.repaint();
    }

    dimControls();
    undoButton.setEnabled (processor.canUndo());

    const float peak = processor.outputPeak.load(), reduction = processor.gainReduction.load();
    meterLevel = peak > meterLevel ? peak : meterLevel * kMeterDecay;
    meterReduction = reduction > meterReduction ? reduction : meterReduction * kMeterDecay;
    repaint (meterArea);

    // The keys the host holds, shown on the on-screen keyboard.
    processor.updateKeyboardDisplay();
}

void MorvantaPanel::followPreset()
{
    const int program = processor.currentPreset.load(), dice = processor.diceCount.load();
    if (program == lastProgram && dice == lastDiceCount)
        return;

    lastProgram = program;
    lastDiceCount = dice;
    const auto group = processor.currentGroup();

    if (program < 0)
        presetBox.setText (sprak::trU ("Slumpat ljud · ") + sprak::tr (group), juce::dontSendNotification);
    else
        presetBox.setSelectedId (program + 1, juce::dontSendNotification);

    if (group != shownGroup)
        showGroup (group);

    if (const int row = rows.indexOf (program); row >= 0)
        presetList.scrollToEnsureRowIsOnscreen (row);

    presetList.repaint();
}

void MorvantaPanel::handOverText()
{
    if (textDirty)
    {
        // The tenth idle tick: about a third of a second after the last key.
        if (++textIdleTicks > 9)
        {
            processor.setText (textBox.getText(), true);
            textDirty = false;
        }
        return;
    }

    // Parses again only when the text's language or pronunciation changed or nothing was parsed yet.
    const auto text = processor.getText();
    processor.setText (text, false);
}

void MorvantaPanel::dimControls()
{
    const auto raw = [this] (P p) { return processor.apvts.getRawParameterValue (paramDef (p).id); };
    const auto knob = [this] (P p) { return knobs[(size_t) p].get(); };

    const float euclid = rounded (raw (P::rytm)) == 1 ? 1.0f : kDimmed;
    setAlphaIfChanged (knob (P::hits), euclid);
    setAlphaIfChanged (knob (P::steps), euclid);

    const bool vocoder = rounded (raw (P::route)) == 1 || rounded (raw (P::input)) == 1;
    for (auto p : { P::bands, P::react, P::sibilans, P::bandrytm, P::bandhits })
        setAlphaIfChanged (knob (p), vocoder ? 1.0f : kDimmed);
}
} // namespace morvanta
