#pragma once

#include <vector>

namespace morvanta
{

// VOLYM and the output ceiling: scales by the volume, then delays the signal by 1.5 ms so the
// gain can fall before a peak arrives (attack 1.2 ms, release 160 ms, both channels linked);
// a soft knee above 0.8 catches what the gain lets through. Non-finite input counts as silence.
// prepare (allocates) on the message thread, the rest on the audio thread.
class LookAheadLimiter
{
public:
    static constexpr float kThreshold = 0.71f;

    // The delay in samples at a rate: the latency the processor reports.
    static int lookaheadFor (double sampleRate) noexcept;

    void prepare (double sampleRate, int maxBlockSize);

    // Returns the block's largest gain reduction (1 - gain). Takes the shortcut where it applies.
    float process (float* left, float* right, int numSamples, float volume) noexcept;

    // The general path, sample by sample; process gives the same samples either way.
    float processEachSample (float* left, float* right, int numSamples, float volume) noexcept;

    // The shortcut for a block that cannot change the gain: a delay and a constant scale.
    // Returns -1 and leaves everything alone when it does not apply, else the gain reduction.
    float processSteady (float* left, float* right, int numSamples, float volume) noexcept;

    int lookahead() const noexcept { return delay; }
    float gain() const noexcept { return currentGain; }

private:
    int delay = 72;
    std::vector<float> lineL, lineR;   // delay + 1 samples
    std::vector<float> scratch;        // delay + the largest block
    int write = 0;
    float envelope = 0.0f;
    float currentGain = 1.0f;
    float attackCoeff = 0.0f, releaseCoeff = 0.0f;
};

} // namespace morvanta
