#include "editor/MorvantaPanel.h"
#include "editor/MorvantaColours.h"
#include "processor/MorvantaProcessor.h"
#include "sprak/Sprak.h"

namespace morvanta
{
namespace
{
namespace C = MorvantaColours;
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
    followPhrase();
    handOverText();

    const int parse = processor.parseCount.load();
    if (parse != lastTextParse)
    {
        lastTextParse = parse;
        // Never over what the user is typing.
        if (! textDirty && textBox.getText() != processor.getPhraseText (shownPhrase))
            textBox.setText (processor.getPhraseText (shownPhrase), false);

        paintPhraseButtons();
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

// The host's automation and a click change `fras`; a keyswitch changes only the phrase playing.
// Whichever changed last is shown.
void MorvantaPanel::followPhrase()
{
    const int selected = processor.selectedPhrase();
    const int playing = processor.playingPhrase.load();
    int target = shownPhrase;

    if (selected != lastSelectedPhrase)
        target = selected;
    else if (playing != lastPlayingPhrase)
        target = playing;

    const bool playingChanged = playing != lastPlayingPhrase;
    lastSelectedPhrase = selected;
    lastPlayingPhrase = playing;

    if (target != shownPhrase)
        showPhrase (target);
    else if (playingChanged)
        paintPhraseButtons();
}

void MorvantaPanel::showPhrase (int slot)
{
    // What is being typed belongs to the phrase it was typed into.
    if (textDirty)
    {
        processor.setPhraseText (shownPhrase, textBox.getText(), true);
        textDirty = false;
    }

    shownPhrase = slot;
    textBox.setText (processor.getPhraseText (slot), false);
    rhythmRow.showPhrase (slot);
    paintPhraseButtons();
}

void MorvantaPanel::choosePhrase (int slot)
{
    if (auto* fras = processor.apvts.getParameter (paramDef (P::fras).id))
    {
        fras->beginChangeGesture();
        fras->setValueNotifyingHost (fras->convertTo0to1 ((float) (slot + 1)));
        fras->endChangeGesture();
    }

    showPhrase (slot);
}

void MorvantaPanel::paintPhraseButtons()
{
    const int playing = processor.playingPhrase.load();
    // Lit in the text colour when chosen here or by the host, in the cold one when a keyswitch
    // chose it; a phrase without words is dimmed.
    const bool byKey = playing == shownPhrase && playing != processor.selectedPhrase();

    for (int i = 0; i < phraseButtons.size(); ++i)
    {
        auto* b = phraseButtons[i];
        b->setToggleState (i == shownPhrase, juce::dontSendNotification);
        b->setColour (juce::TextButton::buttonOnColourId, byKey ? C::cold : C::sodium);
        setAlphaIfChanged (b, i == shownPhrase || processor.getPhraseText (i).isNotEmpty() ? 1.0f : 0.45f);
    }
}

void MorvantaPanel::handOverText()
{
    if (textDirty)
    {
        // The tenth idle tick: about a third of a second after the last key.
        if (++textIdleTicks > 9)
        {
            processor.setPhraseText (shownPhrase, textBox.getText(), true);
            textDirty = false;
        }
        return;
    }

    // Parses again only the phrases whose language or pronunciation changed, or none when nothing did.
    processor.followLanguage();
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
