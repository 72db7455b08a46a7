#pragma once

#include <vector>

namespace morvanta
{

// The sixteen damped feedback combs of a stereo room (eight per channel) run side by side: each
// sample's arithmetic is one pass over sixteen lanes, which the compiler turns into one to four
// vector operations.
//
// The delay lines share one ring of rows, a lane per comb. Row t holds what every comb reads at
// sample t, so a sample's reads are one contiguous row; comb j writes its sample t into row
// t + length[j]. A block no longer than the shortest comb reads only rows written before it, so
// the writes are gathered in a staging area and put in place after the block, lane by lane.
//
// prepare allocates (message thread, before playback); reset and process run on the audio
// thread. No rounding against denormals: the audio thread flushes them, so a tail fed silence
// falls to exact zero instead of settling into a limit cycle.
class CombBank
{
public:
    static constexpr int kCombs = 8;              // per channel
    static constexpr int kLanes = 2 * kCombs;     // left's combs, then right's

    // lengths in samples, each at least maxBlockSize; the ring is sized for blocks up to that.
    void prepare (const int (&lengths)[kLanes], int maxBlockSize);
    void reset() noexcept;

    // left[i] and right[i] become the sum of each channel's comb outputs for input in[i]. Each
    // comb's one-pole keeps (1 - damp[i]) of its line's output and damp[i] of its own state, and
    // feeds back feedback[i] of it. numSamples is at most the prepared block size.
    void process (const float* in, const float* damp, const float* feedback, float* left, float* right,
                  int numSamples) noexcept;

private:
    std::vector<float> rows;     // ring of rows, kLanes floats each
    std::vector<float> staged;   // a block's writes, kLanes floats per sample
    int mask = 0;                // rows - 1
    int now = 0;                 // the row read at the next sample
    int lengths[kLanes] {};
    float last[kLanes] {};       // the one-pole states
};

} // namespace morvanta
