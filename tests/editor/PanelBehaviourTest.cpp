#include "PanelFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace paneltest;

namespace
{
using PanelBehaviourTest = PanelTest;

int numPresets() { return (int) morvanta::factoryPresets().size(); }

TEST_F (PanelBehaviourTest, StepWrapsAroundTheFactoryList)
{
    auto pr = probe();
    const int last = numPresets() - 1;

    processor.loadPreset (0);
    click (pr.prev());
    EXPECT_EQ (processor.currentPreset.load(), last);

    tick();
    EXPECT_EQ (pr.presetBox().getSelectedId(), last + 1);
    EXPECT_EQ (pr.shownGroup(), morvanta::factoryPresets().back().group);
    EXPECT_EQ (pr.rows().getLast(), last);

    click (pr.next());
    EXPECT_EQ (processor.currentPreset.load(), 0);
    click (pr.next());
    EXPECT_EQ (processor.currentPreset.load(), 1);
}

TEST_F (PanelBehaviourTest, AfterADiceRollTheBoxNamesTheGroupAndNextLoadsItsFirstPreset)
{
    auto pr = probe();
    const auto group = utf8 ("SPÖKE");
    const int first = firstOfGroup (group);
    ASSERT_GE (first, 0);

    processor.loadPreset (first + 2);
    tick();
    const int face = pr.mixDice().face;
    click (pr.mixDice());
    EXPECT_NE (pr.mixDice().face, face);
    ASSERT_EQ (processor.currentPreset.load(), -1);

    tick();
    EXPECT_EQ (pr.presetBox().getText(), utf8 ("Slumpat ljud · ") + group);
    EXPECT_EQ (pr.presetBox().getSelectedId(), 0);
    EXPECT_EQ (pr.shownGroup(), group);

    // A second roll of another section is noticed by the dice counter alone.
    pr.presetBox().setText ("stale", juce::dontSendNotification);
    click (pr.voiceDice());
    tick();
    EXPECT_EQ (pr.presetBox().getText(), utf8 ("Slumpat ljud · ") + group);

    click (pr.next());
    EXPECT_EQ (processor.currentPreset.load(), first);
    tick();
    EXPECT_EQ (pr.presetBox().getSelectedId(), first + 1);
}

TEST_F (PanelBehaviourTest, GroupButtonsListAndBoxLoadPresets)
{
    auto pr = probe();
    const auto group = utf8 ("ACID");
    const int first = firstOfGroup (group);

    auto* button = [&]
    {
        for (auto* b : pr.groupButtons())
            if (b->getName() == group)
                return b;
        return (juce::TextButton*) nullptr;
    }();
    ASSERT_NE (button, nullptr);

    click (*button);
    EXPECT_EQ (pr.shownGroup(), group);
    EXPECT_TRUE (button->getToggleState());
    for (auto* b : pr.groupButtons())
        EXPECT_EQ (b->getToggleState(), b == button) << b->getName();
    ASSERT_GT (pr.rows().size(), 2);
    EXPECT_EQ (pr.rows()[0], first);
    EXPECT_EQ (panel().getNumRows(), pr.rows().size());
    for (int p : pr.rows())
        EXPECT_EQ (morvanta::factoryPresets()[(size_t) p].group, group);

    panel().listBoxItemClicked (2, mouseAt (100, 300));
    EXPECT_EQ (processor.currentPreset.load(), first + 2);
    panel().listBoxItemClicked (pr.rows().size(), mouseAt (100, 600));   // beyond the rows: ignored
    EXPECT_EQ (processor.currentPreset.load(), first + 2);

    tick();
    const int depth = processor.undoDepth();
    pr.presetBox().setSelectedId (first + 3, juce::sendNotificationSync);   // preset index first + 2
    EXPECT_EQ (processor.currentPreset.load(), first + 2);
    EXPECT_EQ (processor.undoDepth(), depth);                               // the loaded one: no reload
    pr.presetBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor.currentPreset.load(), 1);
}

// Typing: nothing is parsed while keys keep coming, one commit with one undo snapshot on the
// tenth idle tick; return commits at once.
TEST_F (PanelBehaviourTest, TypedTextIsHandedOverAfterTenIdleTicksOrOnReturn)
{
    auto& box = probe().textBox();
    tick();
    const int parses = processor.parseCount.load();
    const int depth = processor.undoDepth();

    box.setText ("he", true);
    pumpMessages();
    tick (6);
    box.insertTextAtCaret ("j");
    pumpMessages();
    tick (9);
    EXPECT_EQ (processor.parseCount.load(), parses);
    EXPECT_NE (processor.getText(), "hej");

    tick();
    EXPECT_EQ (processor.getText(), "hej");
    EXPECT_EQ (processor.parseCount.load(), parses + 1);
    EXPECT_EQ (processor.undoDepth(), depth + 1);

    tick (20);
    EXPECT_EQ (processor.parseCount.load(), parses + 1);
    EXPECT_EQ (processor.undoDepth(), depth + 1);

    box.setText ("robot", true);
    pumpMessages();
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (processor.getText(), "robot");
    EXPECT_EQ (processor.parseCount.load(), parses + 2);
    EXPECT_EQ (processor.undoDepth(), depth + 2);
    tick (12);
    EXPECT_EQ (processor.parseCount.load(), parses + 2);
}

TEST_F (PanelBehaviourTest, APresetLoadedWhileTypingLeavesTheTypedText)
{
    auto& box = probe().textBox();
    const auto typed = utf8 ("hallå där");
    box.setText (typed, true);
    pumpMessages();
    tick (3);

    processor.loadPreset (7);
    tick (3);
    EXPECT_EQ (box.getText(), typed);
    EXPECT_EQ (processor.getText(), morvanta::factoryPresets()[7].text);

    tick (4);
    EXPECT_EQ (processor.getText(), typed);

    // Idle again: a phrase from elsewhere shows in the box.
    processor.wordDice();
    tick();
    EXPECT_EQ (box.getText(), processor.getText());
}

// Euclid knobs follow the rhythm mode; vocoder knobs follow the path and the input. Dimmed means
// opacity 89/255, still enabled.
TEST_F (PanelBehaviourTest, ModeDependentKnobsDimButStayUsable)
{
    auto pr = probe();
    const auto alpha = [] (morvanta::Knob* k) { return juce::roundToInt (k->getAlpha() * 255.0f); };
    const P vocoderKnobs[] = { P::bands, P::react, P::sibilans, P::bandrytm, P::bandhits };

    struct Case { float rytm, route, input; int euclidAlpha, vocoderAlpha; };
    const Case cases[] = {
        { 1, 0, 0, 255, 89 },   // Euklid, Direkt, Text
        { 0, 0, 0, 89, 89 },    // Rak
        { 2, 1, 0, 89, 255 },   // Stamning, Vocoder
        { 5, 0, 1, 89, 255 },   // Fråga/svar, Mik / spår
        { 1, 1, 1, 255, 255 },
    };

    for (const auto& c : cases)
    {
        setParam (P::rytm, c.rytm);
        setParam (P::route, c.route);
        setParam (P::input, c.input);
        tick();
        SCOPED_TRACE (juce::String (c.rytm) + " " + juce::String (c.route) + " " + juce::String (c.input));

        for (auto p : { P::hits, P::steps })
        {
            EXPECT_EQ (alpha (pr.knob (p)), c.euclidAlpha);
            EXPECT_TRUE (pr.knob (p)->isEnabled());
        }
        for (auto p : vocoderKnobs)
        {
            EXPECT_EQ (alpha (pr.knob (p)), c.vocoderAlpha);
            EXPECT_TRUE (pr.knob (p)->slider.isEnabled());
        }
        EXPECT_EQ (alpha (pr.knob (P::swing)), 255);
    }
}

TEST_F (PanelBehaviourTest, UndoButtonFollowsTheStack)
{
    auto& undo = probe().undo();

    while (processor.canUndo())
        processor.undo();
    tick();
    const int start = processor.currentPreset.load();
    EXPECT_FALSE (undo.isEnabled());

    processor.loadPreset (3);
    tick();
    EXPECT_TRUE (undo.isEnabled());

    processor.dice (MorvantaProcessor::kEffectDice);
    tick();
    click (undo);
    EXPECT_EQ (processor.undoDepth(), 1);
    tick();
    EXPECT_TRUE (undo.isEnabled());
    click (undo);
    tick();
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_EQ (processor.currentPreset.load(), start);
}

// Peak hold with 0.85 per tick: a full-scale peak that stops reads above -60 dB for 42 ticks.
TEST_F (PanelBehaviourTest, MeterHoldsPeaksAndDecays)
{
    auto pr = probe();
    processor.outputPeak.store (1.0f);
    processor.gainReduction.store (0.5f);
    tick();
    EXPECT_FLOAT_EQ (pr.meterLevel(), 1.0f);
    EXPECT_FLOAT_EQ (pr.meterReduction(), 0.5f);

    processor.outputPeak.store (0.0f);
    processor.gainReduction.store (0.0f);
    tick (42);
    EXPECT_GT (20.0f * std::log10 (pr.meterLevel()), -60.0f);
    tick();
    EXPECT_LE (20.0f * std::log10 (pr.meterLevel()), -60.0f);
    EXPECT_NEAR (pr.meterLevel(), std::pow (0.85f, 43.0f), 1e-6f);
    EXPECT_LT (pr.meterReduction(), 0.02f);

    processor.outputPeak.store (0.25f);
    tick();
    EXPECT_FLOAT_EQ (pr.meterLevel(), 0.25f);
}

TEST_F (PanelBehaviourTest, TitleClickOpensTheAboutCard)
{
    auto pr = probe();
    const auto press = [&] (int x, int y) { panel().mouseDown (mouseAt (x, y)); };

    press (277, 61);   // the title area's last pixel
    EXPECT_TRUE (pr.about().isVisible());
    // In front of every control; only the always-on-top tooltip window may stay above it.
    for (auto* child : panel().getChildren())
        if (child != &pr.about() && ! child->isAlwaysOnTop())
            EXPECT_LT (panel().getIndexOfChildComponent (child), panel().getIndexOfChildComponent (&pr.about()));
    pr.about().setVisible (false);

    for (auto [x, y] : { std::pair { 278, 30 }, std::pair { 100, 62 }, std::pair { 15, 30 } })
    {
        press (x, y);
        EXPECT_FALSE (pr.about().isVisible()) << x << "," << y;
    }

    press (16, 10);
    EXPECT_TRUE (pr.about().isVisible());
}

// In English the panel is rebuilt with translated texts; buttons still know their groups.
TEST_F (PanelBehaviourTest, EnglishModeGhostButtonShowsItsGroup)
{
    setEnglish (true);
    auto pr = probe();
    tick();

    juce::TextButton* ghost = nullptr;
    for (auto* b : pr.groupButtons())
        if (b->getButtonText() == "GHOST")
            ghost = b;

    ASSERT_NE (ghost, nullptr);
    EXPECT_EQ (ghost->getName(), utf8 ("SPÖKE"));
    EXPECT_EQ (pr.undo().getButtonText(), "UNDO");
    EXPECT_EQ (pr.freeze().getButtonText(), "FREEZE");
    EXPECT_EQ (pr.knob (P::vol)->label, "VOLUME");

    click (*ghost);
    EXPECT_TRUE (ghost->getToggleState());
    EXPECT_EQ (pr.shownGroup(), utf8 ("SPÖKE"));
    EXPECT_EQ (pr.rows()[0], firstOfGroup (utf8 ("SPÖKE")));

    processor.dice (MorvantaProcessor::kMixDice);
    tick();
    EXPECT_EQ (pr.presetBox().getText(), utf8 ("Random sound · ") + processor.currentGroup());
}

// A new panel shows what the processor holds, and nothing of the old panel survives.
TEST_F (PanelBehaviourTest, RebuiltPanelShowsTheProcessorsState)
{
    processor.loadPreset (42);
    processor.setText ("en annan text", true);
    setParam (P::rytm, 1.0f);
    editor->rebuildPanel();
    auto pr = probe();

    EXPECT_EQ (pr.presetBox().getSelectedId(), 43);
    EXPECT_EQ (pr.textBox().getText(), "en annan text");
    EXPECT_EQ (pr.shownGroup(), morvanta::factoryPresets()[42].group);
    EXPECT_EQ (pr.combo (P::rytm)->getSelectedId(), 2);
    EXPECT_EQ (juce::roundToInt (pr.knob (P::hits)->getAlpha() * 255.0f), 255);
    EXPECT_EQ (panel().getBounds(), editor->getLocalBounds());
    EXPECT_GT (editor->getIndexOfChildComponent (&editor->languageButton()),
               editor->getIndexOfChildComponent (&panel()));
}
// A 100 kB paste of words, control characters, tabs and emoji goes through whole and the panel
// still paints; a window closed while typing loses only the uncommitted text.
TEST_F (PanelBehaviourTest, HugeOddPasteAndClosingWhileTyping)
{
    juce::String paste;
    const juce::juce_wchar odd[] = { 0x01, 0x1b, '\t', 0x7f, 0x1F600, 0x200B, 0xFFFD, 0xE5 };
    for (int i = 0; paste.getNumBytesAsUTF8() < 100000; ++i)
    {
        paste << "ord " << juce::String::charToString (odd[i % 8]);
        if (i % 7 == 0)
            paste << "-*~!? ";
    }

    auto& box = probe().textBox();
    box.setText (paste, true);
    pumpMessages();
    tick (10);
    EXPECT_EQ (processor.getText(), box.getText());
    EXPECT_GT (processor.getScratchPhrase().numEvents, 0);
    render();

    box.setText ("robot", true);
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    ASSERT_EQ (processor.getText(), "robot");

    box.setText ("halvskriven", true);
    pumpMessages();
    tick (4);
    editor.reset();
    EXPECT_EQ (processor.getText(), "robot");

    editor = std::make_unique<morvanta::MorvantaEditor> (processor);
    EXPECT_EQ (probe().textBox().getText(), "robot");
}
// The window opened and closed again and again, typed into and rolled, while the audio thread
// plays a held key: the panel only reads atomics and message-thread state.
TEST_F (PanelBehaviourTest, OpenTypeAndCloseWhileAudioRuns)
{
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        while (! stop.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    });

    for (int round = 0; round < 12; ++round)
    {
        editor = std::make_unique<morvanta::MorvantaEditor> (processor);
        panel().stopTimer();
        tick (2);
        probe().textBox().setText ("runda " + juce::String (round), true);
        pumpMessages();
        tick (10);
        click (probe().voiceDice());
        tick();
        render();
        editor.reset();
    }

    stop.store (true);
    audio.join();
    EXPECT_EQ (processor.getText(), "runda 11");
}
// Keys the host plays show on the on-screen keyboard once the timer has ticked.
TEST_F (PanelBehaviourTest, HostKeysShowOnTheKeyboard)
{
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 10);
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));

    tick();
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 64));

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    processor.processBlock (buffer, midi);
    tick();
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));
}
// The SV/EN toggle rebuilds the panel in the other language and stays on top; a switch still
// pending when the host closes the window finds no editor. The choice is stored under a home
// folder of the test's own.
TEST_F (PanelBehaviourTest, LanguageToggleRebuildsThePanel)
{
    struct OwnHome
    {
        OwnHome() { setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1); }
        ~OwnHome()
        {
            setenv ("HOME", old.toRawUTF8(), 1);
            dir.deleteRecursively();
        }
        const juce::String old = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        const juce::File dir = juce::File::createTempFile ("home");
    } home;
    ASSERT_TRUE (home.dir.createDirectory());

    auto& knapp = editor->languageButton();
    click (knapp);
    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (probe().undo().getButtonText(), "UNDO");
    EXPECT_EQ (panel().getBounds(), editor->getLocalBounds());
    EXPECT_EQ (knapp.getBounds(), juce::Rectangle<int> (240, 50, 38, 14));
    EXPECT_GT (editor->getIndexOfChildComponent (&knapp), editor->getIndexOfChildComponent (&panel()));

    click (knapp);
    EXPECT_FALSE (sprak::engelska());
    EXPECT_EQ (probe().undo().getButtonText(), utf8 ("ÅNGRA"));

    knapp.onClick();
    editor.reset();
    pumpMessages();
    EXPECT_TRUE (sprak::engelska());
    EXPECT_TRUE (home.dir.getChildFile (".config/Trundelvik/TORNHAGGARNA.settings").existsAsFile());
}
} // namespace
