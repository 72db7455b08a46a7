#pragma once

#include "processor/InputPath.h"
#include "processor/Params.h"
#include "processor/Transport.h"
#include "text/Phrase.h"

#include <atomic>

namespace morvanta
{

// All audio state of one instance. Touched only by the audio thread, except currentSyllable,
// which the editor polls.
struct Engine
{
    double sampleRate = 48000.0;
    const Phrase* phrase = nullptr;
    const Params* params = nullptr;   // valid only during one processBlock call
    std::atomic<int> currentSyllable { -1 };

    int maxBlockSize = 16;

    InputPath input;

    // Sizes everything that depends on rate or block size; never called concurrently with render.
    void prepare (double newSampleRate, int maximumBlockSize);

    // Renders n samples into left and right (already cleared), at most maxBlockSize. monoInput is
    // the block's input mix, or null when the input does not drive the voice.
    void renderBlock (float* left, float* right, const float* monoInput, int n,
                      const TransportState& transport) noexcept;

    // A preset load's audible reset: voices stopped, held keys and running flag cleared, tails emptied.
    void presetReset() noexcept;
};

} // namespace morvanta
