// The on-screen keyboard and the audio thread trade keys without the keyboard state's lock: keys
// clicked on the screen reach the next block, and the host's keys reach the display only when the
// message thread asks, without coming back as clicks.

#include "../support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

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

// A click carries the velocity the keyboard gives it (the lower on the key, the harder): under
// ANSLAG a click at a quarter of the key's length is as soft as velocity 32 from a host.
TEST (KeyboardBridge, ClicksCarryTheirVelocity)
{
    const auto levelOf = [] (float clickVelocity, int hostVelocity)
    {
        MorvantaProcessor p;
        auto* anslag = p.apvts.getParameter ("anslag");
        anslag->setValueNotifyingHost (1.0f);
        BlockRunner run (p);

        if (hostVelocity > 0)
            run.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) hostVelocity), 0);
        else
            p.keyboardState.noteOn (1, 60, clickVelocity);

        double sum = 0.0;

        for (int b = 0; b < 40; ++b)
        {
            run.run (512);

            for (int i = 0; i < 512; ++i)
                sum += (double) run.buffer.getSample (0, i) * run.buffer.getSample (0, i);
        }

        return std::sqrt (sum);
    };

    const double hard = levelOf (1.0f, 0), soft = levelOf (0.25f, 0);
    EXPECT_GT (hard, 0.1);
    EXPECT_LT (20.0 * std::log10 (soft / hard), -12.0);
    EXPECT_DOUBLE_EQ (soft, levelOf (0.0f, 32));
    EXPECT_DOUBLE_EQ (hard, levelOf (0.0f, 127));
}

} // namespace
