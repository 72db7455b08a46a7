#pragma once

#include <cstdint>

namespace morvanta
{

// Up to four pitched oscillators of one shared waveform, or a noise stream, added into a buffer.
// One bank belongs to one signal path: its phases run on from call to call.
class SourceBank
{
public:
    static constexpr int kSlots = 4;
    static constexpr int kCores = 5;

    enum Type { buzz = 0, square = 1, supersaw = 2, noise = 3, pulse = 4 };

    // Starting phases frac(phaseOffset + 0.23 k + 0.137 j^2) and a fixed noise seed, so every
    // prepared path starts identically and the two sides of a stereo pair differ.
    void reset (float phaseOffset, std::uint32_t noiseSeed) noexcept;

    // Adds numSamples of the waveform into out (never clears it). Slot k plays freqs[k] Hz at
    // amps[k]; count is 1..4. spreadCents only matters to the supersaw. Unknown types play buzz.
    void render (int type, const float* freqs, const float* amps, int count, float spreadCents,
                 float* out, int numSamples, float sampleRate) noexcept;

    float phase (int slot, int core = 0) const noexcept { return phases[core][slot]; }
    std::uint32_t noiseState() const noexcept { return noiseX; }

private:
    // Core-major, so one core of every slot sits side by side in a vector.
    float phases[kCores][kSlots] {};
    std::uint32_t noiseX = 1;

    // The supersaw's detune ratios depend only on the spread: kept until it moves.
    float detuneCents = -1.0f;
    float detuneRatio[kCores] {};

    void renderSupersaw (const float* freqs, const float* amps, int count, float spreadCents, float* out,
                         int numSamples, float sampleRate) noexcept;
};

} // namespace morvanta
