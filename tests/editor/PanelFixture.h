#pragma once

#include "LookFixture.h"

#include "editor/MorvantaEditor.h"
#include "params/Presets.h"
#include "processor/MorvantaProcessor.h"
#include "sprak/Sprak.h"

#include <gtest/gtest.h>

namespace juce
{
// JUCE's own one-message pump (juce_events, Linux): what a host's event loop does between
// callbacks. Clicks and text changes reach their handlers through it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace morvanta
{
// The panel's private parts, for the tests only.
struct PanelProbe
{
    MorvantaPanel& p;

    juce::TextButton& prev() { return p.prevButton; }
    juce::TextButton& next() { return p.nextButton; }
    juce::TextButton& undo() { return p.undoButton; }
    juce::ComboBox& presetBox() { return p.presetBox; }
    DiceButton& mixDice() { return p.mixDice; }
    juce::OwnedArray<juce::TextButton>& groupButtons() { return p.groupButtons; }
    juce::ListBox& list() { return p.presetList; }
    const juce::String& shownGroup() { return p.shownGroup; }
    const juce::Array<int>& rows() { return p.rows; }
    juce::TextEditor& textBox() { return p.textBox; }
    juce::TextButton& wordDice() { return p.wordDiceButton; }
    juce::TextButton& freeze() { return p.freezeButton; }
    RhythmRow& rhythmRow() { return p.rhythmRow; }
    juce::OwnedArray<juce::TextButton>& phraseButtons() { return p.phraseButtons; }
    int shownPhrase() { return p.shownPhrase; }
    Knob* knob (P i) { return p.knobs[(size_t) i].get(); }
    Knob* knob (int i) { return p.knobs[(size_t) i].get(); }
    juce::ComboBox* combo (P i) { return p.combos[(size_t) i].get(); }
    juce::ComboBox* combo (int i) { return p.combos[(size_t) i].get(); }
    DiceButton& rhythmDice() { return p.rhythmDice; }
    DiceButton& pitchDice() { return p.pitchDice; }
    DiceButton& voiceDice() { return p.voiceDice; }
    DiceButton& vocoderDice() { return p.vocoderDice; }
    DiceButton& effectDice() { return p.effectDice; }
    PhraseKeyboard& keyboard() { return p.keyboard; }
    AboutOverlay& about() { return p.about; }
    juce::Rectangle<int> logoArea() { return p.logoArea; }
    juce::Rectangle<int> meterArea() { return p.meterArea; }
    juce::Rectangle<int> presetArea() { return p.presetArea; }
    float meterLevel() { return p.meterLevel; }
    float meterReduction() { return p.meterReduction; }
};
} // namespace morvanta

namespace paneltest
{
using morvanta::P;
namespace C = morvanta::MorvantaColours;

inline void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

inline juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// A real processor with the real editor on it, the panel's timer stopped so each test ticks it
// by hand. Swedish unless a test switches.
class PanelTest : public ::testing::Test
{
protected:
    PanelTest()
    {
        processor.seedRandom (1234);
        setEnglish (false);
    }

    ~PanelTest() override
    {
        sprak::lage() = false;
        editor.reset();
    }

    // The switch's own rebuild, without writing the user's settings file.
    void setEnglish (bool english)
    {
        sprak::lage() = english;
        sprak::laddat() = true;
        editor->rebuildPanel();
        panel().stopTimer();
    }

    morvanta::MorvantaPanel& panel() { return editor->panel(); }
    morvanta::PanelProbe probe() { return { panel() }; }

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            panel().timerCallback();
    }

    void click (juce::Button& b)
    {
        b.triggerClick();
        pumpMessages();
    }

    // A left click at (x, y) of the panel, as the panel's mouse callbacks receive it.
    juce::MouseEvent mouseAt (int x, int y)
    {
        const juce::Point<float> pos ((float) x, (float) y);
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel(), &panel(), now, pos, now, 1, false };
    }

    juce::RangedAudioParameter& param (P p) { return *processor.apvts.getParameter (morvanta::paramDef (p).id); }
    void setParam (P p, float value) { param (p).setValueNotifyingHost (param (p).convertTo0to1 (value)); }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        return image;
    }

    int firstOfGroup (const juce::String& group) const
    {
        const auto& presets = morvanta::factoryPresets();
        for (int i = 0; i < (int) presets.size(); ++i)
            if (presets[(size_t) i].group == group)
                return i;
        return -1;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    MorvantaProcessor processor;
    std::unique_ptr<morvanta::MorvantaEditor> editor { std::make_unique<morvanta::MorvantaEditor> (processor) };
};
} // namespace paneltest
