#pragma once

#include "engine/Engine.h"
#include "params/Params.h"
#include "processor/Transport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <bitset>

namespace morvanta
{

// Decides when the engine's steps and groups fall: cuts each block at MIDI events and rhythmic
// steps, handles the play modes ("Takt", "Fras", "Tangent") and renders the engine between the
// cuts. Audio thread only.
class StepClock
{
public:
    // Stopped, before step 0, at beat 0: after prepare.
    void reset() noexcept;

    // A preset load stops the loop until the next key; the keys the pedal held went with the
    // engine's.
    void stop() noexcept
    {
        running = false;
        sustained.reset();
    }

    // The phrases a change of `fras` or a keyswitch chooses from (kPhraseSlots of them, any may be
    // null); without them the clock plays whatever phrase the engine holds. The pointers must
    // outlive every run that uses them.
    static constexpr int kPhraseSlots = 8;
    void setPhrases (const Phrase* const* bank) noexcept;

    // The slot playing now (0-based), whether chosen by `fras` or by a keyswitch.
    int getActiveSlot() const noexcept { return activeSlot; }

    // One block into left and right (already cleared); in is the block's mono input or null.
    void run (Engine& engine, float* left, float* right, const float* in, int numSamples,
              const juce::MidiBuffer& midi, const Params& p, const TransportState& transport) noexcept;

    // The last step that fell (-1 before the first), the group it lies in (-1 when the next step
    // rebuilds it), and whether the loop runs on held keys or on the host's transport.
    int getStepIndex() const noexcept { return stepIndex; }
    int getGroupIndex() const noexcept { return groupIndex; }
    bool isRunning() const noexcept { return running; }
    bool isHostSynced() const noexcept { return hostSynced; }
    // Where the clock's own beat stands when it does not follow the host.
    double getBeatPosition() const noexcept { return beatPos; }
    bool isPedalDown() const noexcept { return pedalDown; }

    // The voice's level for a key struck at velocity 1..127 under ANSLAG 0..1: exactly 1 at
    // ANSLAG 0, (velocity / 127)^(2 ANSLAG) above, so 40 log10 (velocity / 127) dB at ANSLAG 1.
    static float levelForVelocity (int velocity, float anslag) noexcept;

private:
    struct Block;

    // From here on the engine speaks this slot; the next step builds its group from it.
    void selectSlot (Engine& e, int slot) noexcept;

    const Phrase* slots[kPhraseSlots] {};
    bool haveSlots = false;
    int activeSlot = 0;
    int seenParamSlot = 0;   // the last `fras` value acted on; 0 before the first block

    int stepIndex = -1;
    int groupIndex = -1;
    int seenEventCount = -1;
    int tangentCursor = 0;
    bool running = false;
    bool restartPending = false;
    bool hostSynced = false;
    double beatPos = 0.0;
    double expectedHostBeat = -1.0;

    // Sustain pedal: keys let go while it is down stay held until it goes up.
    bool pedalDown = false;
    std::bitset<128> sustained;

    // The level of the last key struck, reached over a few milliseconds.
    int velocity = 127;
    float level = 1.0f;
    float levelTarget = 1.0f;

    void applyLevel (float* left, float* right, int from, int to, float coefficient) noexcept;
};

} // namespace morvanta
