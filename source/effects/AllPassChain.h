#pragma once

#include <vector>

namespace morvanta
{

// A room's diffusers: four all-pass delays of one channel in series (each line's output minus
// its input; the line keeps the input plus half its output). A block no longer than the
// shortest line reads only what earlier blocks wrote, so each stage runs over the whole block at
// once, sample after sample side by side in vector registers, before the next stage starts.
//
// prepare allocates (message thread); reset and process run on the audio thread.
class AllPassChain
{
public:
    static constexpr int kStages = 4;

    // lengths in samples, each at least maxBlockSize (shorter ones are lengthened).
    void prepare (const int (&lengths)[kStages], int maxBlockSize);
    void reset() noexcept;

    // In place; numSamples is at most the prepared block size.
    void process (float* samples, int numSamples) noexcept;

private:
    std::vector<float> lines;   // the stages' lines, one after another
    int start[kStages] {};
    int length[kStages] {};
    int position[kStages] {};
};

} // namespace morvanta
