#include "editor/MorvantaPanel.h"

#include "editor/MorvantaColours.h"
#include "params/ParamTable.h"
#include "params/Presets.h"
#include "processor/MorvantaProcessor.h"
#include "sprak/Sprak.h"

namespace morvanta
{
namespace
{
namespace C = MorvantaColours;
using sprak::trU;

juce::String aboutSubtitle()
{
    return trU ("Röstmaskin: text, vocoder, talkbox och autotune") + juce::String::fromUTF8 (" · v0.2");
}

constexpr P kColdKnobs[] = { P::hits, P::steps, P::swing, P::gate, P::stammer, P::taltempo,
                             P::formant, P::flfo, P::breath, P::bright, P::sharp };
constexpr P kSodiumKnobs[] = { P::root, P::autotune, P::glide, P::vibrato, P::oct, P::kormix, P::spread,
                               P::bend, P::anslag, P::bands, P::react, P::bandrytm, P::bandhits, P::sibilans };
constexpr P kConcreteKnobs[] = { P::ring, P::ringhz, P::crush, P::tonemix, P::korn, P::drive, P::width,
                                 P::ekomix, P::ekofb, P::rummix, P::rumsize, P::shimmer, P::plat, P::vol };
} // namespace

MorvantaPanel::MorvantaPanel (MorvantaProcessor& p)
    : processor (p),
      mixDice (trU ("SLUMPA: blandar två ljud ur gruppen till ett nytt")),
      rhythmRow (p),
      rhythmDice (trU ("Slumpa RYTM")),
      pitchDice (trU ("Slumpa TONHÖJD")),
      voiceDice (trU ("Slumpa RÖST")),
      vocoderDice (trU ("Slumpa VOCODER")),
      effectDice (trU ("Slumpa EFFEKT")),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setLookAndFeel (&lnf);
    about.title = "MORVANTA";
    about.subtitle = aboutSubtitle();

    buildHeader();
    buildPresetPanel();
    buildTextPanel();
    buildParameterControls();
    buildDiceAndKeyboard();

    addChildComponent (about);
    showGroup (processor.currentGroup());

    setSize (kWidth, kHeight);
    timerCallback();
    startTimer (33);
}

MorvantaPanel::~MorvantaPanel()
{
    stopTimer();
    presetList.setModel (nullptr);
    setLookAndFeel (nullptr);
}

void MorvantaPanel::buildHeader()
{
    prevButton.setButtonText (trU ("◀"));
    nextButton.setButtonText (trU ("▶"));
    undoButton.setButtonText (trU ("ÅNGRA"));
    undoButton.setTooltip (trU ("Backar senaste tärningsslaget, ljudbytet eller texten"));
    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    undoButton.onClick = [this] { processor.undo(); };

    for (auto* c : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &undoButton, &presetBox })
        addAndMakeVisible (c);

    presetBox.setJustificationType (juce::Justification::centredLeft);
    sprak::behallNamn (presetBox);
    presetBox.clear (juce::dontSendNotification);

    const auto& presets = factoryPresets();
    const auto dot = trU ("  ·  ");

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& preset = presets[(size_t) i];

        if (i == 0 || preset.group != presets[(size_t) i - 1].group)
            presetBox.addSectionHeading (sprak::tr (preset.group) + dot + sprak::tr (groupInfo (preset.group)));

        if (preset.name.isNotEmpty())
            presetBox.addItem (preset.name, i + 1);
    }

    presetBox.onChange = [this]
    {
        const int id = presetBox.getSelectedId();

        if (id > 0 && id != processor.currentPreset.load() + 1)
            processor.loadPreset (id - 1);
    };

    mixDice.colour = C::sodium;
    mixDice.onClick = [this] { processor.dice (MorvantaProcessor::kMixDice); };
    addAndMakeVisible (mixDice);
}

void MorvantaPanel::buildPresetPanel()
{
    for (const auto& name : presetGroups())
    {
        auto* button = groupButtons.add (new juce::TextButton (name));
        // The name, not the (possibly translated) text, says which group the button shows.
        button->onClick = [this, button] { showGroup (button->getName()); };
        button->setTooltip (groupInfo (name));
        addAndMakeVisible (button);
    }

    presetList.setModel (this);
    presetList.setRowHeight (24);
    presetList.setColour (juce::ListBox::backgroundColourId, C::panel);
    presetList.setOutlineThickness (0);
    addAndMakeVisible (presetList);
}

void MorvantaPanel::buildTextPanel()
{
    textBox.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 22.0f, juce::Font::bold));
    textBox.setColour (juce::TextEditor::backgroundColourId, C::ground);
    textBox.setColour (juce::TextEditor::textColourId, C::sodium);
    textBox.setColour (juce::TextEditor::outlineColourId, C::line2);
    textBox.setColour (juce::TextEditor::focusedOutlineColourId, C::sodium);
    textBox.setColour (juce::TextEditor::highlightColourId, C::sodium.withAlpha (0.3f));
    textBox.setColour (juce::CaretComponent::caretColourId, C::cold);
    textBox.setIndents (10, 8);
    textBox.setMultiLine (false);
    textBox.setTextToShowWhenEmpty (trU ("skriv här..."), C::muted);
    textBox.addKeyListener (&latin1Keys);
    shownPhrase = processor.selectedPhrase();
    rhythmRow.showPhrase (shownPhrase);
    textBox.setText (processor.getPhraseText (shownPhrase), false);
    textBox.onTextChange = [this]
    {
        textDirty = true;
        textIdleTicks = 0;
    };
    textBox.onReturnKey = [this]
    {
        processor.setPhraseText (shownPhrase, textBox.getText(), true);
        textDirty = false;
    };
    textBox.setTooltip (trU ("Skriv text. Tecken:  -  paus   *  stamning   ~  dra ut   !  hårt   ?  fråga"));
    addAndMakeVisible (textBox);

    wordDiceButton.setButtonText (trU ("ORD-TÄRNING"));
    wordDiceButton.setTooltip (trU ("Hittar på en ny techno-fras"));
    wordDiceButton.onClick = [this] { processor.wordDice (shownPhrase); };
    addAndMakeVisible (wordDiceButton);

    freezeButton.setButtonText ("FRYS");
    freezeButton.setClickingTogglesState (true);
    freezeButton.setTooltip (trU ("Rösten fastnar på nästa vokal och ligger kvar tills du släpper FRYS"));

    if (auto* frys = processor.apvts.getParameter (paramDef (P::frys).id))
        freezeAttachment = std::make_unique<juce::ButtonParameterAttachment> (*frys, freezeButton,
                                                                              processor.apvts.undoManager);

    addAndMakeVisible (freezeButton);
    addAndMakeVisible (rhythmRow);

    for (int i = 0; i < MorvantaProcessor::kNumPhrases; ++i)
    {
        auto* button = phraseButtons.add (new juce::TextButton (juce::String (i + 1)));
        button->setTooltip (trU ("Fraserna 1–8: klicka för att visa, skriva och spela en fras. "
                                 "Tangenterna 0–7 (lägsta oktaven) byter också fras."));
        button->setWantsKeyboardFocus (false);
        button->onClick = [this, i] { choosePhrase (i); };
        addAndMakeVisible (button);
    }

    paintPhraseButtons();
}

void MorvantaPanel::buildParameterControls()
{
    auto& apvts = processor.apvts;

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& def = paramDefs()[i];
        auto* parameter = apvts.getParameter (def.id);

        // The phrase buttons serve it.
        if (i == (int) P::fras)
            continue;

        if (def.kind == ParamKind::Float || def.kind == ParamKind::Int)
        {
            auto knob = std::make_unique<Knob>();
            knob->label = trU (def.label);

            if (parameter != nullptr)
            {
                knob->attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, knob->slider,
                                                                                      apvts.undoManager);
                knob->slider.setDoubleClickReturnValue (
                    true, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()));
            }

            knob->slider.setTooltip (trU (tipFor (i)));
            addAndMakeVisible (*knob);
            knobs[(size_t) i] = std::move (knob);
        }
        else if (def.kind == ParamKind::Choice)
        {
            auto combo = std::make_unique<juce::ComboBox>();

            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            {
                combo->addItemList (choice->choices, 1);
                comboAttachments.add (new juce::ComboBoxParameterAttachment (*choice, *combo, apvts.undoManager));
            }

            addAndMakeVisible (*combo);
            combo->setTooltip (trU (tipFor (i)));
            combos[(size_t) i] = std::move (combo);
        }
    }

    const auto accent = [this] (const auto& list, juce::Colour colour)
    {
        for (auto p : list)
            if (auto& knob = knobs[(size_t) p])
                knob->slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    };

    accent (kColdKnobs, C::cold);
    accent (kSodiumKnobs, C::sodium);
    accent (kConcreteKnobs, C::concrete);
}

void MorvantaPanel::buildDiceAndKeyboard()
{
    const std::pair<DiceButton*, juce::Colour> dice[] = { { &rhythmDice, C::cold },  { &pitchDice, C::sodium },
                                                          { &voiceDice, C::cold },   { &vocoderDice, C::sodium },
                                                          { &effectDice, C::concrete } };
    int section = MorvantaProcessor::kRhythmDice;

    for (const auto& [button, colour] : dice)
    {
        button->colour = colour;
        button->onClick = [this, section] { processor.dice (section); };
        addAndMakeVisible (button);
        ++section;
    }

    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, C::whiteKey);
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, C::ground);
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, C::line2);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, C::sodium);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, C::sodium.withAlpha (0.3f));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, C::raised);
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, C::sodium);
    keyboard.setAvailableRange (0, 108);
    keyboard.setOctaveForMiddleC (3);
    keyboard.setWantsKeyboardFocus (false);
    addAndMakeVisible (keyboard);
}

void PhraseKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                    juce::Colour lineColour, juce::Colour textColour)
{
    // A keyswitch carries its phrase's name instead of the octave's.
    const bool keyswitch = note < kKeyswitches;
    juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown, isOver, lineColour,
                                                keyswitch ? juce::Colours::transparentBlack : textColour);

    if (! keyswitch)
        return;

    g.setColour (C::cold.withAlpha (isDown ? 0.8f : 0.45f));
    g.fillRect (area.reduced (1.0f, 0.0f));
    g.setColour (C::ground);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("F" + juce::String (note + 1), area.removeFromBottom (18.0f), juce::Justification::centred, false);
}

void PhraseKeyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                    juce::Colour noteFillColour)
{
    juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, noteFillColour);

    if (note >= kKeyswitches)
        return;

    g.setColour (C::cold.withAlpha (isDown ? 0.9f : 0.6f));
    g.fillRect (area.reduced (2.0f, 0.0f).withTrimmedBottom (2.0f));
    g.setColour (C::ground);
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText (juce::String (note + 1), area.removeFromBottom (14.0f), juce::Justification::centred, false);
}
} // namespace morvanta
