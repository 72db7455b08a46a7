#pragma once

#include <cstdint>
#include <vector>

namespace morvanta
{

// KORN: plays up to kGrains short, sine-windowed snippets of the last two seconds, some backwards
// or an octave up, panned at random, over the signal. Grains start at random intervals that
// shorten with the amount. After the amount falls to 0.001 or below, one more block runs (the
// signal passes unchanged while the running grains age and the buffer fills); from the next
// block on the stage is skipped. prepare (allocates) on the message thread, the rest on the audio
// thread.
class Grains
{
public:
    static constexpr int kGrains = 12;

    struct Grain
    {
        bool active = false;
        float age = 0.0f;      // samples played
        float length = 1.0f;   // samples
        float start = 0.0f;    // buffer position of the first sample, may be negative
        float rate = 1.0f;     // 1, 2 (an octave up) or -1 (backwards)
        float pan = 0.0f;      // -0.8 .. 0.8
    };

    void prepare (double sampleRate);

    // Empties the buffer and stops every grain; the start timer and the random sequence run on.
    void clearTails() noexcept;

    void process (float* left, float* right, int numSamples, float amount) noexcept;

    int writeIndex() const noexcept { return write; }
    int bufferLength() const noexcept { return length; }
    const Grain& grain (int index) const noexcept { return grains[index]; }

private:
    float rate = 48000.0f;
    float timer = 0.0f;   // samples to the next start
    int length = 96000;
    std::vector<float> bufferL, bufferR;
    int write = 0;
    Grain grains[kGrains];
    std::uint32_t seed = 777u;
    bool wasOn = false;

    void run (float* left, float* right, int numSamples, float amount) noexcept;
    void spawn (float amount) noexcept;
};

} // namespace morvanta
