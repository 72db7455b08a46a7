#include "processor/Transport.h"

#include <cmath>

namespace morvanta
{

TransportState TransportTracker::next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                       int numSamples, double sampleRate) noexcept
{
    if (position.hasValue())
    {
        const double bpm = position->getBpm().orFallback (120.0);
        const double beat = position->getPpqPosition().orFallback (0.0);
        const bool playing = position->getIsPlaying();

        // Ardour rounds its beat to 1/1920 and sends it every block, and a beat made of bar and
        // float barBeat carries float rounding: followed literally, the steps would jitter by up
        // to a tick from block to block. A position that close to where the transport would be
        // anyway is taken as that position; anything further is a real move.
        const double rolledOn = current.beat + (double) lastBlockSamples * current.bpm / 60.0 / sampleRate;
        const bool sameMotion = known && current.playing && playing && bpm == current.bpm && sampleRate > 0.0;

        current.beat = sameMotion && std::abs (beat - rolledOn) <= kRoundingBeats ? rolledOn : beat;
        current.bpm = bpm;
        current.playing = playing;
        known = true;
    }
    else if (known && current.playing && sampleRate > 0.0)
    {
        current.beat += (double) lastBlockSamples * current.bpm / 60.0 / sampleRate;
    }

    lastBlockSamples = numSamples;
    return known ? current : TransportState();
}

} // namespace morvanta
