#pragma once

#include <vector>

namespace morvanta
{

// Raises its input one octave: two taps read a delay line at twice the write speed, half a window
// apart, each faded by sin^2 so the two windows sum to 1.
//
// The taps find their places on a ring of kSize samples (the rounding of those places depends on
// it), but the line may keep a longer history: store() keeps the input and moves time on without
// computing anything, and replay() computes later, from that history, exactly what process()
// would have returned then. ShimmerVerb uses the two while SHIMMER is 0.
//
// prepare allocates (message thread); the rest runs on the audio thread.
struct OctaveShifter
{
    static constexpr int kSize = 4096;

    std::vector<float> history;   // the input; a ring of a power of two, at least kSize
    std::vector<float> phases;    // the phase each stored sample's taps would have used (only
                                  // kept for windows other than a power of two)
    int historyMask = kSize - 1;
    int head = 0;                 // where the next input goes in history; its place in the taps'
                                  // ring is head & (kSize - 1), the history being kSize times 2^n
    float phase = 0.0f;           // 0..1
    float window = 2048.0f;       // samples
    float step = 1.0f / 2048.0f;  // 1 / window
    // A window of a power of two samples (every rate from 40.96 kHz up) steps the phase exactly,
    // through whole multiples of the step: its value any number of samples away is one sum.
    int wholeSteps = 2048;        // that power of two, or 0
    std::vector<float> fades;     // then sin (pi * phase) at each of its steps

    // Window min (0.05 s, 2048 samples); history, write index and phase zeroed. replayable is the
    // longest stretch replay() must reach back over.
    void prepare (double sampleRate, int replayable = 0);
    void clear() noexcept;
    float process (float x) noexcept;

    // Keeps the input and moves on as process() would, without computing the output.
    void store (const float* x, int numSamples) noexcept;
    // Moves on over silence the history already holds as zeros.
    void skip (int numSamples) noexcept;
    // What process() would have returned for the sample stored `age` samples ago (1: the last),
    // for an age of at most the prepared replayable length.
    float replay (int age) const noexcept;

private:
    void advance (int numSamples) noexcept;
    float taps (int at, float phaseThen) const noexcept;
    float read (int at, float position) const noexcept;
};

} // namespace morvanta
