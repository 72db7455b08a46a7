#pragma once

#include "engine/Engine.h"
#include "params/Params.h"
#include "processor/InputPath.h"
#include "processor/MasterChain.h"
#include "processor/StepClock.h"
#include "processor/Transport.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvanta
{

// The headless instrument: the voice, the clock that plays it, the input it may listen to and
// the effects after it. Knows nothing of the host: the processor hands it plain pointers, the
// block's MIDI, the parameter snapshot and the transport. prepare on the message thread (it
// allocates), everything else on the audio thread.
class Instrument
{
public:
    Instrument();

    void prepare (double sampleRate, int maxBlockSize);

    // A preset load's audible reset: voices stopped, held keys and the running loop cleared,
    // effect tails emptied.
    void presetReset() noexcept;

    // Renders numSamples into left and right. inputs are the host's input channels (numInputs may
    // be 0); they are read before left and right are written, so they may be the same memory.
    // Returns the limiter's largest gain reduction.
    float render (const float* const* inputs, int numInputs, float* left, float* right, int numSamples,
                  const juce::MidiBuffer& midi, const Params& p, const TransportState& transport) noexcept;

    // The phrase the engine plays; must outlive every render that uses it.
    void setPhrase (const Phrase* phrase) noexcept { voice.setPhrase (phrase); }

    // The phrases `fras` and the keyswitches choose from (StepClock::kPhraseSlots pointers); from
    // then on they decide which phrase the engine plays.
    void setPhrases (const Phrase* const* bank) noexcept { clock.setPhrases (bank); }
    int playingSlot() const noexcept { return clock.getActiveSlot(); }

    double getSampleRate() const noexcept { return voice.getSampleRate(); }

    // The latency at a rate: the limiter's look-ahead.
    static int latencyFor (double sampleRate) noexcept { return MasterChain::lookaheadFor (sampleRate); }

    Engine& engine() noexcept { return voice; }
    const Engine& engine() const noexcept { return voice; }
    const InputPath& input() const noexcept { return inputPath; }
    const StepClock& stepClock() const noexcept { return clock; }

private:
    Engine voice;
    StepClock clock;
    InputPath inputPath;
    MasterChain chain;
};

} // namespace morvanta
