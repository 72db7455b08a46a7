#pragma once

#include "effects/Crusher.h"
#include "effects/DcBlocker.h"
#include "effects/Grains.h"
#include "effects/LookAheadLimiter.h"
#include "effects/PingPongEcho.h"
#include "effects/Plate.h"
#include "effects/RingModulator.h"
#include "effects/ShimmerVerb.h"
#include "effects/ToneBox.h"
#include "params/Params.h"

namespace morvanta
{

// The fixed effect order after the voice: drive, ring, crush, tone box, grains, DC blocker,
// ping-pong echo, plate and shimmer reverb, width, volume and the look-ahead limiter. A stage
// whose level is at or below 0.001 is skipped and keeps its state. prepare (allocates) on the
// message thread; clearTails and process on the audio thread.
class MasterChain
{
public:
    // The latency of the chain at a rate: the limiter's look-ahead.
    static int lookaheadFor (double sampleRate) noexcept { return LookAheadLimiter::lookaheadFor (sampleRate); }

    void prepare (double sampleRate, int maxBlockSize);

    // After a preset load: echo, reverb and grain tails emptied; everything else keeps its state.
    void clearTails() noexcept;

    // The whole chain over one block in place; returns the limiter's largest gain reduction.
    float process (float* left, float* right, int numSamples, const Params& p, double bpm) noexcept;

    // The meter: what the last process returned (0 after an empty block).
    float lastReduction() const noexcept { return reduction; }
    int latency() const noexcept { return limiter.lookahead(); }

private:
    RingModulator ring;
    Crusher crusher;
    ToneBox toneBox;
    Grains grains;
    DcBlocker dcBlocker;
    PingPongEcho echo;
    Plate plate;
    ShimmerVerb reverb;
    LookAheadLimiter limiter;
    float reduction = 0.0f;
};

} // namespace morvanta
