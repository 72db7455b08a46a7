// The on-screen keyboard and the audio thread trade keys without the keyboard state's lock: keys
// clicked on the screen reach the next block, and the host's keys reach the display only when the
// message thread asks, without coming back as clicks.

#include "../support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{

TEST (KeyboardBridge, KeysPressedOnTheScreenReachTheNextBlock)
{
    MorvantaProcessor p;
    BlockRunner run (p);

    p.keyboardState.noteOn (1, 60, 0.8f);
    p.keyboardState.noteOn (2, 67, 0.1f);
    run.run (64);
    ASSERT_EQ (p.instrument.engine().getHeldCount(), 2);
    EXPECT_EQ (p.instrument.engine().getHeldKey (0), 60);
    EXPECT_EQ (p.instrument.engine().getHeldKey (1), 67);

    p.keyboardState.noteOff (1, 60, 0.0f);
    p.keyboardState.noteOff (2, 67, 0.0f);
    run.run (64);
    EXPECT_EQ (p.instrument.engine().getHeldCount(), 0);
}

TEST (KeyboardBridge, TheDisplayFollowsTheHostWithoutEchoingItBack)
{
    MorvantaProcessor p;
    BlockRunner run (p);

    run.midi.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100), 10);
    run.run (64);
    EXPECT_FALSE (p.keyboardState.isNoteOn (3, 64)) << "the audio thread never touches the keyboard state";
    p.updateKeyboardDisplay();
    EXPECT_TRUE (p.keyboardState.isNoteOn (3, 64));

    run.midi.addEvent (juce::MidiMessage::noteOff (3, 64), 0);
    run.run (64);
    run.run (64);
    EXPECT_EQ (p.instrument.engine().getHeldCount(), 0) << "showing the host's key came back as a click";
    p.updateKeyboardDisplay();
    EXPECT_FALSE (p.keyboardState.isNoteOn (3, 64));

    // All notes off clears the display as it clears the engine's keys.
    run.midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 0);
    run.midi.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 90), 1);
    run.run (64);
    p.updateKeyboardDisplay();
    EXPECT_TRUE (p.keyboardState.isNoteOn (1, 52));
    run.midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    run.run (64);
    p.updateKeyboardDisplay();
    EXPECT_FALSE (p.keyboardState.isNoteOn (1, 50));
    EXPECT_FALSE (p.keyboardState.isNoteOn (1, 52));
    EXPECT_EQ (p.instrument.engine().getHeldCount(), 0);
}

} // namespace
