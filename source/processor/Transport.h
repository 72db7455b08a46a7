#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvanta
{

struct TransportState
{
    double bpm = 120.0;
    double beat = 0.0;    // quarter notes since the host's origin
    bool playing = false;
};

// LV2 hosts send a position only when the transport changes, and the framework reports none for
// the blocks in between. Those blocks continue from the last reported position; only a host that
// never reported one gets the 120 BPM, beat 0, stopped fallback.
class TransportTracker
{
public:
    // Call once per block, with what the play head returned for it (if anything).
    TransportState next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                         int numSamples, double sampleRate) noexcept;

    // One and a half ticks of 1/1920 beat: the coarsest rounding hosts apply to positions.
    static constexpr double kRoundingBeats = 1.5 / 1920.0;

private:
    TransportState current;
    int lastBlockSamples = 0;
    bool known = false;
};

} // namespace morvanta
