#pragma once

#include <vector>

namespace morvanta
{

// The audio input as the voice hears it: one mono mix per block.
class InputPath
{
public:
    void prepare (int maxBlockSize);

    // Mixes the block's input to mono when the input drives the voice ("Mik / spår") and the
    // host gives at least one input channel; returns the mix, or null when the input is unused.
    // Must run before the output overwrites channels it shares with the input.
    const float* mix (const float* const* channels, int numChannels, int inputMode, int numSamples) noexcept;

    // The last mix.
    const float* mono() const noexcept { return monoInput.data(); }

private:
    std::vector<float> monoInput;   // sized in prepare
};

} // namespace morvanta
