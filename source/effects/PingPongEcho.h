#pragma once

#include "effects/OnePole.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace morvanta
{

// EKO: a tape-like ping-pong echo. The mono input enters line A (heard left); what A returns
// feeds line B (heard right), and B's return feeds A again, so repeats alternate sides. The
// feedback is band-limited and softly clipped; a slow wobble moves the read point by under a
// millisecond; a new delay time glides over 0.25 s. prepare (allocates) on the message thread,
// the rest on the audio thread.
class PingPongEcho
{
public:
    void prepare (double sampleRate);

    // Empties both lines and the feedback filters and restarts the wobble; the delay time jumps
    // to its target.
    void clearTails() noexcept;

    // mix: EKO level of the wet signal; feedback held to 0..0.7; delaySeconds held to 0.01..3.5.
    void process (float* left, float* right, int numSamples, float mix, float feedback, float delaySeconds) noexcept;

private:
    static constexpr int kPiece = 64;

    double sampleRate = 48000.0;
    std::vector<float> lineA, lineB;
    int write = 0;
    OnePole lowCut[2], highCut[2];   // of the feedback: line A, line B
    float wobblePhase = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime;
};

} // namespace morvanta
