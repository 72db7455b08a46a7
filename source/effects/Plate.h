#pragma once

namespace morvanta
{

// PLATTA: a short metallic resonance, one damped feedback comb per channel tuned to 147 Hz and
// 163 Hz, blended in by the amount. It runs only beside the reverb (the chain decides) and keeps
// its ring through a preset load. prepare on the message thread, process on the audio thread.
class Plate
{
public:
    static constexpr int kLineSize = 8192;

    void prepare (double sampleRate) noexcept;
    void process (float* left, float* right, int numSamples, float amount) noexcept;

private:
    struct Comb
    {
        float line[kLineSize] {};
        int write = 0;
        float damp = 0.0f;

        void reset() noexcept;
        void process (float* x, int numSamples, float delay, float amount, float gain) noexcept;
    };

    float sampleRate = 48000.0f;
    Comb left, right;
};

} // namespace morvanta
