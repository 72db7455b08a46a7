#pragma once

namespace morvanta
{

// Follows the level of the audio input and finds its pitch: the input is decimated by 4 and every
// 64 decimated samples a cumulative-mean-normalised difference (YIN without its parabolic step)
// picks a whole-number period.
class InputAnalysis
{
public:
    static constexpr int kRingSize = 1024;
    static constexpr int kWindow = 730;
    static constexpr int kSumLength = 400;
    static constexpr int kMaxLag = 329;
    static constexpr int kHop = 64;

    // What the engine reads at the start of each control chunk.
    float inputLevel = 0.0f;
    float detectedHz = 0.0f;
    bool pitchValid = false;
    float decimRate = 12000.0f;

    void prepare (double sampleRate) noexcept;

    // The input samples in order, each once: the engine passes every piece it has rendered.
    void process (const float* input, int numSamples) noexcept;

private:
    float decimSum = 0.0f;
    int decimCount = 0;
    float decimRing[kRingSize] {};
    int decimWrite = 0;
    int hopCount = 0;

    void analyse() noexcept;
};

} // namespace morvanta
