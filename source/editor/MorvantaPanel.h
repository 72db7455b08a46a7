#pragma once

#include "editor/AboutOverlay.h"
#include "editor/DiceButton.h"
#include "editor/Knob.h"
#include "editor/Latin1Keys.h"
#include "editor/MorvantaLnF.h"
#include "editor/RhythmRow.h"
#include "params/ParamTable.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <initializer_list>
#include <memory>

class MorvantaProcessor;

namespace morvanta
{
struct PanelProbe;

// The on-screen keyboard, with the lowest keys marked as what they are: the phrase keyswitches.
class PhraseKeyboard : public juce::MidiKeyboardComponent
{
public:
    using juce::MidiKeyboardComponent::MidiKeyboardComponent;

    static constexpr int kKeyswitches = 8;   // MIDI notes 0 to 7 choose phrases 1 to 8

protected:
    void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
};

// Every control of the plugin on one fixed 1200 x 780 panel. It keeps nothing of the sound: what
// it shows is read from the processor and its parameters, on a 33 ms timer, so a new panel (after
// a language switch) shows exactly what the old one did.
class MorvantaPanel : public juce::Component,
                      public juce::Timer,
                      public juce::ListBoxModel
{
public:
    static constexpr int kWidth = 1200, kHeight = 780;

    explicit MorvantaPanel (MorvantaProcessor& processor);
    ~MorvantaPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void timerCallback() override;

    void showGroup (const juce::String& name);
    void step (int delta);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

private:
    friend struct PanelProbe;

    void buildHeader();
    void buildPresetPanel();
    void buildTextPanel();
    void buildParameterControls();
    void buildDiceAndKeyboard();

    void place (int index, juce::Rectangle<int> r);
    void layoutRow (juce::Rectangle<int> area, std::initializer_list<int> ids, int columns, int rowHeight);

    void followPreset();
    void followPhrase();
    void showPhrase (int slot);
    void choosePhrase (int slot);
    void paintPhraseButtons();
    void handOverText();
    void dimControls();
    void paintMeter (juce::Graphics& g) const;

    MorvantaProcessor& processor;
    MorvantaLnF lnf;
    juce::Rectangle<int> logoArea;

    juce::TextButton prevButton, nextButton, undoButton;
    juce::ComboBox presetBox;
    DiceButton mixDice;
    juce::OwnedArray<juce::TextButton> groupButtons;
    juce::ListBox presetList;
    juce::String shownGroup;
    juce::Array<int> rows;

    Latin1Keys latin1Keys;   // before textBox, which holds a pointer to it
    juce::TextEditor textBox;
    juce::TextButton wordDiceButton, freezeButton;
    // One per phrase: the lit one is shown in the text box and the rhythm row, and spoken.
    juce::OwnedArray<juce::TextButton> phraseButtons;
    int shownPhrase = 0, lastSelectedPhrase = -1, lastPlayingPhrase = -1;
    RhythmRow rhythmRow;
    int lastSyllable = -2, lastRowParse = -1;
    bool textDirty = false;
    int textIdleTicks = 0, lastTextParse = -1;

    std::array<std::unique_ptr<Knob>, kNumParams> knobs;
    std::array<std::unique_ptr<juce::ComboBox>, kNumParams> combos;
    juce::OwnedArray<juce::ComboBoxParameterAttachment> comboAttachments;
    std::unique_ptr<juce::ButtonParameterAttachment> freezeAttachment;

    DiceButton rhythmDice, pitchDice, voiceDice, vocoderDice, effectDice;
    PhraseKeyboard keyboard;
    juce::TooltipWindow tooltipWindow { this, 700 };
    AboutOverlay about;

    juce::Rectangle<int> presetArea, textArea, voiceArea, pitchArea, vocoderArea, effectArea, meterArea;
    int lastProgram = -2, lastDiceCount = -1;
    float meterLevel = 0.0f, meterReduction = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvantaPanel)
};
} // namespace morvanta
