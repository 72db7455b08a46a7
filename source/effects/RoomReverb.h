#pragma once

#include "effects/AllPassChain.h"
#include "effects/CombBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvanta
{

// A stereo room: per channel eight damped combs in parallel into four all-passes in series, the
// network of juce::Reverb with its delay lengths at every rate (the right channel's 23 samples
// longer at 44.1 kHz), its input gain, damping and room-size mappings and its 10 ms parameter
// ramps. It is always fully wet at full width (wet 1, dry 0, width 1, no freeze): each channel
// puts out three times its own network's output.
//
// Unlike juce::Reverb it does not round its states against denormals: the audio thread flushes
// them, so a tail fed silence decays to exact zero by itself. The combs run side by side and the
// blocks are cut so that every line's reads precede its writes (see CombBank, AllPassChain).
//
// prepare allocates and belongs on the message thread before playback; setParameters, reset and
// process belong to the audio thread.
class RoomReverb
{
public:
    // The longest piece the network processes at once; longer blocks are cut into pieces.
    static constexpr int kMaxPiece = 256;

    RoomReverb() noexcept { setParameters (0.5f, 0.5f); }

    // Sets the lengths for the rate, clears the lines, and settles the ramps on the current
    // parameters (roomSize 0.5, damping 0.5 until set).
    void prepare (double sampleRate);

    // Both 0..1; a change glides there over 10 ms, starting with the next sample.
    void setParameters (float roomSize, float damping) noexcept;

    // Silences the lines; the ramps go on.
    void reset() noexcept;

    // In place, any length.
    void process (float* left, float* right, int numSamples) noexcept;

    // The delay lengths at a rate, as juce::Reverb computes them: left channel first.
    static void combLengths (double sampleRate, int (&lengths)[CombBank::kLanes]) noexcept;
    static void allPassLengths (double sampleRate, int (&left)[AllPassChain::kStages],
                                int (&right)[AllPassChain::kStages]) noexcept;

private:
    CombBank combs;
    AllPassChain diffusers[2];
    juce::SmoothedValue<float> damping, feedback;
    int piece = 1;

    // A piece's input and per-sample parameters.
    float in[kMaxPiece] {};
    float damp[kMaxPiece] {};
    float gain[kMaxPiece] {};
    float wetL[kMaxPiece] {}, wetR[kMaxPiece] {};

    void processPiece (float* left, float* right, int n) noexcept;
};

} // namespace morvanta
