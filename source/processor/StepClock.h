#pragma once

#include "engine/Engine.h"
#include "params/Params.h"
#include "processor/Transport.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvanta
{

// One block of the voice: cuts the block at MIDI events and rhythmic steps, handles the play
// modes ("Takt", "Fras", "Tangent") and renders the engine between the cuts into left and right
// (already cleared). in is the block's mono input or null.
void runStepClock (Engine& engine, float* left, float* right, const float* in, int numSamples,
                   const juce::MidiBuffer& midi, const Params& p, const TransportState& transport) noexcept;

} // namespace morvanta
