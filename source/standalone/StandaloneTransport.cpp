#include "standalone/StandaloneTransport.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{

void StandaloneTransport::setBpm (double newBpm) noexcept
{
    if (std::isfinite (newBpm))
        bpm.store (std::clamp (newBpm, kMinBpm, kMaxBpm), std::memory_order_relaxed);
}

void StandaloneTransport::setRunning (bool shouldRun) noexcept
{
    if (shouldRun && ! running.load (std::memory_order_relaxed))
        rewindPending.store (true, std::memory_order_relaxed);

    running.store (shouldRun, std::memory_order_release);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneTransport::getPosition() const
{
    if (rewindPending.exchange (false, std::memory_order_acquire))
    {
        beat = 0.0;
        samples = 0;
    }

    PositionInfo info;
    info.setBpm (getBpm());
    info.setIsPlaying (running.load (std::memory_order_acquire));
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setPpqPosition (beat);
    info.setPpqPositionOfLastBarStart (std::floor (beat / 4.0) * 4.0);
    info.setBarCount ((juce::int64) std::floor (beat / 4.0));
    info.setTimeInSamples (samples);
    info.setTimeInSeconds ((double) samples / sampleRate);
    return info;
}

void StandaloneTransport::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                            int numOutputs, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds this callback's output to the player's: it must be silence.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    if (! running.load (std::memory_order_acquire))
        return;

    beat += (double) numSamples * getBpm() / 60.0 / sampleRate;
    samples += numSamples;
}

void StandaloneTransport::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate = device->getCurrentSampleRate();
}

} // namespace morvanta
