#pragma once

#include "effects/OctaveShifter.h"
#include "effects/OnePole.h"
#include "effects/RoomReverb.h"

#include <vector>

namespace morvanta
{

// RUM, STORLEK, SHIMMER: a fully wet stereo reverb whose octave-shifted output is fed back into
// its input kLoopSeconds later; the wet signal is added to the dry signal. The loop has a length
// of its own, not the host's block, so a bounce at another block size sounds as the track played.
//
// The reverb (RoomReverb) does not round its states against denormals, and the audio thread
// flushes them, so a tail fed silence falls to exact zero by itself: no limit cycle. It gets
// there only at the bottom of the float range, though, some two minutes after the last sound in
// the largest room, and the stage would cost its full price all that time. So a tail gate still
// watches the reverb's output in half-second windows while the input stays below kQuietLevel
// (an echo tail upstream may take minutes to reach exact zero); once a whole window of the
// reverb's output has stayed below kQuietLevel, every tail is cleared. After that, while the
// input is exactly silent and the room size settled, the stage sleeps: a cleared reverb fed
// zeros puts out zeros, so skipping it changes no sample. Windows, gate and waking all fall on
// exact samples of the processed signal, wherever the blocks end.
//
// While SHIMMER is exactly 0 the loop is not heard, so it is not computed: the shifters only keep
// the reverb's output and move their phase on. When SHIMMER rises again the last stretch of that
// output is replayed through shifters and filters, so the loop holds what it would hold had it run
// all along, and the next samples are the ones an always-running loop gives.
//
// prepare allocates (message thread, before playback); process and clearTails run on the audio
// thread.
class ShimmerVerb
{
public:
    static constexpr float kQuietLevel = 2.0e-6f;   // -114 dBFS of reverb output

    // The shimmer loop's delay (on top of the shifter's own): about one typical host block.
    static constexpr double kLoopSeconds = 0.005;

    // Allocates the loop and working buffers; the only place that does.
    void prepare (double sampleRate, int maxBlockSize);

    // Silences the tail: reverb delay lines, feedback and shifter buffers, post filter states.
    void clearTails() noexcept;

    // In place; mix = RUM, size = STORLEK, shimmer = SHIMMER, each held to 0..1. Only the first
    // capacity() samples are processed; any beyond are left as they are.
    void process (float* left, float* right, int numSamples, float mix, float size, float shimmer) noexcept;

    // The longest block processed: the prepared maximum block size plus 16.
    int capacity() const noexcept { return blockCapacity; }
    const OctaveShifter& shifter (int channel) const noexcept { return shifters[channel]; }
    // Samples in the shimmer loop: kLoopSeconds at the prepared rate.
    int loopLength() const noexcept { return (int) feedbackL.size(); }
    // The shimmer output of the last loopLength() samples, as a ring: the next sample to be fed
    // back (and overwritten) is at loopPosition(). Not kept up to date while SHIMMER is 0.
    const float* feedback (int channel) const noexcept { return channel == 0 ? feedbackL.data() : feedbackR.data(); }
    int loopPosition() const noexcept { return loopIndex; }

    // True while the gate holds the stage asleep (cleared and skipped).
    bool isAsleep() const noexcept { return asleep; }

    // The room STORLEK gives the reverb (its damping is kDamping throughout).
    static float roomSizeFor (float size) noexcept;
    static constexpr float kDamping = 0.35f;

private:
    double sampleRate = 44100.0;
    RoomReverb reverb;
    std::vector<float> reverbL, reverbR;       // one piece of at most loopLength() samples
    std::vector<float> feedbackL, feedbackR;   // the loop
    int loopIndex = 0;
    int blockCapacity = 0;
    OctaveShifter shifters[2];
    OnePole highPass[2], lowPass[2];   // the shimmer loop's band, per channel
    int replayLength = 0;   // the loop and the filters' warm-up
    int unheard = 0;        // samples the loop has missed, up to replayLength + 1 (further back)

    int windowLength = 24000;   // 0.5 s
    int settleLength = 481;     // the reverb's parameter ramp (0.01 s), plus one sample
    int windowFill = 0;
    bool windowLoud = false;    // the reverb's output reached kQuietLevel in this window
    bool windowQuiet = true;    // the input stayed below kQuietLevel throughout this window
    bool previousQuiet = false;
    int sinceSizeChange = 0;
    float appliedSize = -1.0f;
    bool asleep = false;

    void run (float* left, float* right, int numSamples, float k, float wet) noexcept;
    void watchTail (int numSamples, bool quietInput) noexcept;
    void sleep (int numSamples) noexcept;
    void catchUp() noexcept;
};

} // namespace morvanta
