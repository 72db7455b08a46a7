#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace morvanta
{

// Raises its input one octave: two taps read a delay line at twice the write speed, half a window
// apart, each faded by sin^2 so the two windows sum to 1.
struct OctaveShifter
{
    static constexpr int kSize = 4096;

    float buffer[kSize] {};
    int write = 0;
    float phase = 0.0f;           // 0..1
    float window = 2048.0f;       // samples
    float step = 1.0f / 2048.0f;  // 1 / window

    // Window min (0.05 s, 2048 samples); buffer, write index and phase zeroed.
    void prepare (double sampleRate) noexcept;
    void clear() noexcept;
    float process (float x) noexcept;
};

// RUM, STORLEK, SHIMMER: a fully wet stereo reverb whose octave-shifted output is fed back into
// its input one block later; the wet signal is added to the dry signal.
class ShimmerVerb
{
public:
    // Allocates the block buffers; the only place that does.
    void prepare (double sampleRate, int maxBlockSize);

    // Silences the tail: reverb delay lines, feedback and shifter buffers, post filter states.
    void clearTails() noexcept;

    // In place; mix = RUM, size = STORLEK, shimmer = SHIMMER, each held to 0..1. Only the first
    // capacity() samples are processed; any beyond are left as they are.
    void process (float* left, float* right, int numSamples, float mix, float size, float shimmer) noexcept;

    // Samples per block the buffers hold: the prepared maximum block size plus 16.
    int capacity() const noexcept { return (int) reverbL.size(); }
    const OctaveShifter& shifter (int channel) const noexcept { return shifters[channel]; }
    // The previous block's shimmer output, capacity() samples.
    const float* feedback (int channel) const noexcept { return channel == 0 ? feedbackL.data() : feedbackR.data(); }

    // What process applies to the reverb on every call: fully wet, the left output from the left
    // network and the right from the right.
    static juce::Reverb::Parameters reverbParameters (float size) noexcept;

private:
    double sampleRate = 44100.0;
    juce::Reverb reverb;
    std::vector<float> reverbL, reverbR;
    std::vector<float> feedbackL, feedbackR;
    OctaveShifter shifters[2];
    float lpState[2] {};
    float lpCoef[2] {};
    float hpState[2] {};
    float hpCoef[2] {};
};

} // namespace morvanta
