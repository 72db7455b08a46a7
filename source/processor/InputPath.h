#pragma once

#include "processor/InputAnalysis.h"

#include <vector>

namespace morvanta
{

// The audio input as the engine sees it: one mono mix per block, and its analysis.
struct InputPath
{
    std::vector<float> monoInput;   // sized in prepare; the echo reuses it as scratch after the span loop
    InputAnalysis analysis;

    void prepare (double sampleRate, int maxBlockSize);

    // Mixes the block's input to mono when the input drives the voice ("Mik / spår") and the
    // host gives at least one input channel; returns the mix, or null when the input is unused.
    // Must run before the output overwrites the shared channels.
    const float* mix (const float* const* channels, int numBufferChannels, int numInputChannels,
                      int inputMode, int numSamples) noexcept;
};

} // namespace morvanta
