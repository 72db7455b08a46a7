#include "LookFixture.h"

#include "editor/Latin1Keys.h"

using namespace looktest;

// What JUCE's X11 peer hands over for a key in a C locale: the text character is a control
// character made from Xlib's Latin-1 byte, the key code the keysym. The box must get the letter;
// everything else stays with the box's own handling.
TEST (Latin1Keys, LatinLettersReachTheTextBoxOthersAreLeftAlone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier),
        ctrl (juce::ModifierKeys::ctrlModifier), alt (juce::ModifierKeys::altModifier);

    const struct { int code; juce::ModifierKeys mods; juce::juce_wchar text; const char* typed; bool used; } cases[] {
        { 0xe5, none, 5, u8"å", true },
        { 0xc5, shift, 5, u8"Å", true },
        { 0xe4, none, 4, u8"ä", true },
        { 0xf6, none, 6, u8"ö", true },
        { 0xd6, shift, 22, u8"Ö", true },
        { 0xe9, none, 0, u8"é", true },
        { 0xe5, ctrl, 5, "", false },          // a shortcut, not a letter
        { 0xe5, alt, 5, "", false },
        { 'a', none, 'a', "", false },         // the box took it already
        { 0xe5, none, 0xe5, "", false },       // a UTF-8 locale: already a real character
        { 0x9f, none, 0, "", false },          // no Latin-1 letter
        { 0x20ac, none, 0, "", false },        // beyond Latin-1
        { '\t', none, '\t', "", false },
    };

    for (const auto& c : cases)
    {
        juce::TextEditor box;
        morvanta::Latin1Keys keys;
        box.setText ("x", false);
        box.moveCaretToEnd();

        const bool used = keys.keyPressed (juce::KeyPress (c.code, c.mods, c.text), &box);
        EXPECT_EQ (used, c.used) << c.code;
        EXPECT_EQ (box.getText(), "x" + juce::String::fromUTF8 (c.typed)) << c.code;
    }

    // A read-only box takes nothing, and a component that is no text box is not touched.
    juce::TextEditor readOnly;
    readOnly.setReadOnly (true);
    morvanta::Latin1Keys keys;
    EXPECT_FALSE (keys.keyPressed (juce::KeyPress (0xe5, {}, 5), &readOnly));
    EXPECT_TRUE (readOnly.isEmpty());
    juce::Label label;
    EXPECT_FALSE (keys.keyPressed (juce::KeyPress (0xe5, {}, 5), &label));
}
