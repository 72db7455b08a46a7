#include "processor/Transport.h"

namespace morvanta
{

TransportState TransportTracker::next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                       int numSamples, double sampleRate) noexcept
{
    if (position.hasValue())
    {
        current.bpm = position->getBpm().orFallback (120.0);
        current.beat = position->getPpqPosition().orFallback (0.0);
        current.playing = position->getIsPlaying();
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
