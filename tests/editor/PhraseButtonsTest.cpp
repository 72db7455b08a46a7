// The eight phrase buttons: choosing, typing into and following the phrase the voice speaks.

#include "PanelFixture.h"

#include "../support/ProcessorHarness.h"

using namespace paneltest;

namespace
{
using PhraseButtonsTest = PanelTest;

// A block through the processor with a keyswitch at its start, as a host's MIDI would bring it.
void keyswitch (MorvantaProcessor& processor, int note)
{
    BlockRunner run (processor, 48000.0, 256);
    run.midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    run.run (256);
}
} // namespace

TEST_F (PhraseButtonsTest, EightButtonsChooseThePhraseAndFrasHasNoKnob)
{
    tick();
    auto& buttons = probe().phraseButtons();
    ASSERT_EQ (buttons.size(), 8);
    EXPECT_EQ (probe().knob (P::fras), nullptr);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (buttons[i]->getButtonText(), juce::String (i + 1));
        EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (362 + i * 26, 78, 24, 22));
        EXPECT_TRUE (buttons[i]->isVisible());
        EXPECT_EQ (buttons[i]->getToggleState(), i == 0);
    }

    processor.setPhraseText (2, utf8 ("refr\xc3\xa4ng"), false);
    tick();
    EXPECT_LT (buttons[3]->getAlpha(), 1.0f) << "an empty phrase is dimmed";
    EXPECT_EQ (buttons[2]->getAlpha(), 1.0f);

    click (*buttons[2]);
    EXPECT_EQ (processor.selectedPhrase(), 2);
    EXPECT_EQ (probe().shownPhrase(), 2);
    EXPECT_EQ (probe().rhythmRow().shownPhrase(), 2);
    EXPECT_EQ (probe().textBox().getText(), utf8 ("refr\xc3\xa4ng"));
    EXPECT_TRUE (buttons[2]->getToggleState());
    EXPECT_FALSE (buttons[0]->getToggleState());

    tick (3);
    EXPECT_EQ (probe().shownPhrase(), 2) << "the timer agrees with the click";
}

TEST_F (PhraseButtonsTest, TypingEditsTheShownPhraseOnlyAndUndoes)
{
    tick();
    const auto first = processor.getPhraseText (0);
    click (*probe().phraseButtons()[4]);
    auto& box = probe().textBox();
    EXPECT_TRUE (box.getText().isEmpty());

    box.setText (utf8 ("h\xc3\xa4r kommer <refr\xc3\xa4ngen>"), true);
    pumpMessages();
    tick (10);
    EXPECT_EQ (processor.getPhraseText (4), utf8 ("h\xc3\xa4r kommer <refr\xc3\xa4ngen>"));
    EXPECT_EQ (processor.getPhraseText (0), first);
    EXPECT_GT (processor.getScratchPhrase (4).numEvents, 0);

    // Return commits at once; the word dice lands in the shown phrase too.
    box.setText ("ny rad", true);
    pumpMessages();
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (processor.getPhraseText (4), "ny rad");
    click (probe().wordDice());
    EXPECT_NE (processor.getPhraseText (4), "ny rad");
    EXPECT_EQ (processor.getPhraseText (0), first);

    ASSERT_TRUE (processor.undo());
    tick();
    EXPECT_EQ (box.getText(), "ny rad");
    ASSERT_TRUE (processor.undo());
    ASSERT_TRUE (processor.undo());
    tick();
    EXPECT_TRUE (processor.getPhraseText (4).isEmpty());
    EXPECT_TRUE (box.getText().isEmpty());
}

TEST_F (PhraseButtonsTest, APhraseSwitchedByTheHostOrAKeyswitchIsShown)
{
    processor.setPhraseText (1, utf8 ("refr\xc3\xa4ngen"), false);
    processor.setPhraseText (5, "brygga", false);
    tick();

    // The host automates fras.
    setParam (P::fras, 6);
    tick();
    EXPECT_EQ (probe().shownPhrase(), 5);
    EXPECT_EQ (probe().textBox().getText(), "brygga");
    EXPECT_TRUE (probe().phraseButtons()[5]->getToggleState());
    EXPECT_EQ (probe().phraseButtons()[5]->findColour (juce::TextButton::buttonOnColourId), C::sodium);

    // A keyswitch: the parameter stays, the phrase playing moves, and the button says so.
    keyswitch (processor, 1);
    tick();
    EXPECT_EQ (processor.selectedPhrase(), 5);
    EXPECT_EQ (probe().shownPhrase(), 1);
    EXPECT_EQ (probe().textBox().getText(), utf8 ("refr\xc3\xa4ngen"));
    EXPECT_TRUE (probe().phraseButtons()[1]->getToggleState());
    EXPECT_EQ (probe().phraseButtons()[1]->findColour (juce::TextButton::buttonOnColourId), C::cold);

    // Words being typed when the phrase changes stay with the phrase they were typed into.
    probe().textBox().setText (utf8 ("refr\xc3\xa4ngen igen"), true);
    pumpMessages();
    tick (2);
    setParam (P::fras, 1);
    tick();
    EXPECT_EQ (processor.getPhraseText (1), utf8 ("refr\xc3\xa4ngen igen"));
    EXPECT_EQ (probe().shownPhrase(), 0);
    EXPECT_EQ (probe().textBox().getText(), processor.getPhraseText (0));
}

TEST_F (PhraseButtonsTest, KeyboardMarksTheKeyswitchesAndScreenshots)
{
    auto& keyboard = probe().keyboard();
    EXPECT_EQ (keyboard.getRangeStart(), 0);
    EXPECT_EQ (keyboard.getRangeEnd(), 108);
    EXPECT_EQ (keyboard.getLowestVisibleKey(), 36);

    processor.setPhraseText (0, utf8 ("vers ett - h\xc3\xa4r b\xc3\xb6rjar det"), false);
    processor.setPhraseText (1, utf8 ("refr\xc3\xa4ngen - alla nu!"), false);
    processor.setPhraseText (3, "brygga", false);
    setParam (P::fras, 2);
    tick();

    // Scrolled to the bottom: the keyswitches are tinted, the keys above them plain.
    keyboard.setLowestVisibleKey (0);
    auto image = render();
    const auto keys = keyboard.getBounds();
    const auto keyswitchKey = keyboard.getRectangleForKey (2).getCentre().toInt() + keys.getPosition();
    const auto plainKey = keyboard.getRectangleForKey (12).getCentre().toInt() + keys.getPosition();
    EXPECT_NE (image.getPixelAt (keyswitchKey.x, keyswitchKey.y), image.getPixelAt (plainKey.x, plainKey.y));
    looktest::saveShot (image, "phrases.png");

    keyswitch (processor, 3);
    tick();
    keyboard.setLowestVisibleKey (36);
    looktest::saveShot (render().getClippedImage ({ 272, 66, 918, 220 }), "phrases-keyswitch.png");

    // The guide's picture: the English panel with phrase 2 chosen.
    setEnglish (true);
    setParam (P::fras, 2);
    tick();
    EXPECT_TRUE (probe().phraseButtons()[1]->getToggleState());
    looktest::saveShot (render().getClippedImage ({ 272, 66, 918, 220 }), "guide-phrases.png");
}
