#pragma once

#include <vector>

namespace morvanta
{

// The sixteen damped feedback combs of a stereo room (eight per channel) run side by side: each
// sample's arithmetic is one pass over sixteen lanes, two vectors of eight (four of four without
// AVX).
//
// Each comb keeps its own line, so a block reads and writes every line in one contiguous run. A
// block no longer than the shortest comb reads only samples written before it, so four samples of
// sixteen runs at a time are turned from comb after comb into sample after sample (in registers),
// stepped through the sixteen lanes, and turned back. Each line carries a copy of its first
// maxBlockSize samples after its end, so that a block's run never wraps.
//
// prepare allocates (message thread, before playback); reset and process run on the audio
// thread. No rounding against denormals: the audio thread flushes them, so a tail fed silence
// falls to exact zero instead of settling into a limit cycle.
class CombBank
{
public:
    static constexpr int kCombs = 8;              // per channel
    static constexpr int kLanes = 2 * kCombs;     // left's combs, then right's

    // lengths in samples, each at least maxBlockSize (shorter ones are lengthened).
    void prepare (const int (&lengths)[kLanes], int maxBlockSize);
    void reset() noexcept;

    // left[i] and right[i] become the sum of each channel's comb outputs for input in[i]. Each
    // comb's one-pole keeps (1 - damp[i]) of its line's output and damp[i] of its own state, and
    // feeds back feedback[i] of it. numSamples is at most the prepared block size.
    void process (const float* in, const float* damp, const float* feedback, float* left, float* right,
                  int numSamples) noexcept;

private:
    std::vector<float> lines;    // each comb's line and the copy of its head
    int block = 1;
    int start[kLanes] {};
    int length[kLanes] {};
    int position[kLanes] {};
    float last[kLanes] {};       // the one-pole states
};

} // namespace morvanta
