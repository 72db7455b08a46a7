#include "SprakFixture.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace sprakt;

namespace
{
void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

struct Counter : juce::ComboBox::Listener, juce::Label::Listener, juce::Value::Listener
{
    int changes = 0;
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    void labelTextChanged (juce::Label*) override { ++changes; }
    void valueChanged (juce::Value&) override { ++changes; }
};

// A small panel: a button with a tooltip, a label, a choice box with a selection and one without,
// a nested group whose label has spaces around its text, and a box of names (presets called like
// texts of the dictionary) marked to keep them.
struct Panel : juce::Component
{
    juce::TextButton undo { juce::String::fromUTF8 ("\xc3\x85NGRA") };
    juce::Label level { {}, juce::String::fromUTF8 ("NIV\xc3\x85") };
    juce::ComboBox kor, empty, names;
    juce::Component group;
    juce::Label spaced { {}, juce::String::fromUTF8 (" \xc3\x85NGRA ") };
    juce::Label unknown { {}, "12 ljud" };
    Counter counter;

    Panel()
    {
        undo.setTooltip (juce::String::fromUTF8 ("Backar senaste t\xc3\xa4rningsslaget, ljudbytet eller texten"));
        int id = 1;
        for (const char* c : { "Av", "Oktav", "Kvint", "Moll", "Dur", "Sus4", "Moll 7", "Kluster", "Oktaver", "Tangenter" })
            kor.addItem (c, 10 * id++);
        kor.setSelectedId (30, juce::dontSendNotification);
        kor.setTooltip (juce::String::fromUTF8 ("Fler r\xc3\xb6ster: oktav, kvint, ackord. Tangenter = ackordet du h\xc3\xa5ller."));
        kor.setTextWhenNothingSelected (juce::String::fromUTF8 ("skriv h\xc3\xa4r..."));
        empty.addItem ("Slump", 1);
        empty.setTextWhenNothingSelected (juce::String::fromUTF8 ("skriv h\xc3\xa4r..."));
        empty.setTextWhenNoChoicesAvailable ("Slumpa");

        names.addItem (juce::String::fromUTF8 ("Pl\xc3\xa5tr\xc3\xb6r"), 1);
        names.addItem ("Megafon", 2);
        names.setSelectedId (1, juce::dontSendNotification);
        names.setTooltip ("Volym");
        sprak::behallNamn (names);

        for (auto* c : std::initializer_list<juce::Component*> { &undo, &level, &kor, &empty, &group, &names })
            addAndMakeVisible (c);
        group.addAndMakeVisible (spaced);
        group.addAndMakeVisible (unknown);

        kor.addListener (&counter);
        empty.addListener (&counter);
        level.addListener (&counter);
        spaced.addListener (&counter);
        kor.getSelectedIdAsValue().addListener (&counter);
        kor.onChange = [this] { ++counter.changes; };
    }
};

juce::StringArray texts (Panel& p)
{
    juce::StringArray s { p.undo.getButtonText(), p.undo.getTooltip(), p.level.getText(), p.kor.getText(),
                          p.kor.getTooltip(), p.kor.getTextWhenNothingSelected(), p.empty.getText(),
                          p.empty.getTextWhenNothingSelected(), p.empty.getTextWhenNoChoicesAvailable(),
                          p.spaced.getText(), p.unknown.getText(), p.names.getText(), p.names.getItemText (0),
                          p.names.getItemText (1), p.names.getTooltip() };
    for (int i = 0; i < p.kor.getNumItems(); ++i)
        s.add (juce::String (p.kor.getItemId (i)) + "=" + p.kor.getItemText (i));
    return s;
}

TEST (OversattAllt, SwedishOrNotLoadedChangesNothing)
{
    for (auto [loaded, english] : { std::pair { false, true }, std::pair { true, false } })
    {
        Panel p;
        const auto before = texts (p);
        sprak::laddat() = loaded;
        sprak::lage() = english;
        sprak::oversattAllt (p);
        EXPECT_EQ (texts (p), before);
    }
}

TEST (OversattAllt, EnglishTranslatesTheTreeKeepingTheSelection)
{
    Panel p;
    pumpMessages();   // the selection made while building the panel announces itself
    p.counter.changes = 0;
    sprak::laddat() = true;
    sprak::lage() = true;
    sprak::oversattAllt (p);
    pumpMessages();

    EXPECT_EQ (p.undo.getButtonText(), "UNDO");
    EXPECT_EQ (p.undo.getTooltip(), "Undoes the last dice roll, sound change or text");
    EXPECT_EQ (p.level.getText(), "LEVEL");
    EXPECT_EQ (p.spaced.getText(), " UNDO ");
    EXPECT_EQ (p.unknown.getText(), "12 ljud");
    EXPECT_EQ (p.kor.getTooltip(), "More voices: octave, fifth, chord. Keys = the chord you hold.");

    // Same item, same ids, translated texts; nothing announced.
    EXPECT_EQ (p.kor.getSelectedId(), 30);
    EXPECT_EQ (p.kor.getSelectedItemIndex(), 2);
    EXPECT_EQ (p.kor.getText(), "Fifth");
    const char* expected[] { "Off", "Octave", "Fifth", "Minor", "Major", "Sus4", "Minor 7", "Cluster", "Octaves", "Keys" };
    ASSERT_EQ (p.kor.getNumItems(), 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (p.kor.getItemId (i), 10 * (i + 1));
        EXPECT_EQ (p.kor.getItemText (i), expected[i]);
    }
    EXPECT_EQ (p.kor.getTextWhenNothingSelected(), "type here...");
    EXPECT_EQ (p.counter.changes, 0);

    EXPECT_EQ (p.empty.getSelectedId(), 0);
    EXPECT_EQ (p.empty.getText(), "");
    EXPECT_EQ (p.empty.getItemText (0), "Random");
    EXPECT_EQ (p.empty.getTextWhenNothingSelected(), "type here...");
    EXPECT_EQ (p.empty.getTextWhenNoChoicesAvailable(), "Randomize");

    // Names stay, in the box and in the label that shows the selected one.
    EXPECT_EQ (p.names.getText(), utf8 ("Pl\xc3\xa5tr\xc3\xb6r"));
    EXPECT_EQ (p.names.getItemText (1), "Megafon");
    EXPECT_EQ (p.names.getTooltip(), "Volym");
    p.names.setSelectedId (2, juce::dontSendNotification);
    EXPECT_EQ (p.names.getText(), "Megafon");

    // The translated tree is a fixed point: a second pass changes nothing.
    const auto once = texts (p);
    sprak::oversattAllt (p);
    pumpMessages();
    EXPECT_EQ (texts (p), once);
    EXPECT_EQ (p.counter.changes, 0);

    // The box still works as before under its new texts.
    p.kor.setSelectedId (10);
    pumpMessages();
    EXPECT_EQ (p.kor.getText(), "Off");
    EXPECT_GT (p.counter.changes, 0);
}
} // namespace
