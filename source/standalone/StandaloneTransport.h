#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace morvanta
{

// The standalone application's own transport: without a host there is no play head, yet "Takt"
// follows a running bar. The processor reads it as its play head; added to the device manager
// after the processor's player, it moves on by each block the player has just rendered.
class StandaloneTransport final : public juce::AudioPlayHead,
                                  public juce::AudioIODeviceCallback
{
public:
    static constexpr double kMinBpm = 30.0, kMaxBpm = 300.0, kDefaultBpm = 120.0;

    // Message thread.
    void setBpm (double newBpm) noexcept;
    double getBpm() const noexcept { return bpm.load (std::memory_order_relaxed); }
    // Starting rewinds to beat 0; stopping holds the position.
    void setRunning (bool shouldRun) noexcept;
    bool isRunning() const noexcept { return running.load (std::memory_order_relaxed); }

    // Audio thread only: the processor asks once per block.
    juce::Optional<PositionInfo> getPosition() const override;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

private:
    std::atomic<double> bpm { kDefaultBpm };
    std::atomic<bool> running { false };
    mutable std::atomic<bool> rewindPending { false };

    // Audio thread; getPosition() applies a pending rewind before the block it describes.
    mutable double beat = 0.0;
    mutable juce::int64 samples = 0;
    double sampleRate = 48000.0;
};

} // namespace morvanta
