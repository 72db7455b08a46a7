#include "effects/ShimmerVerb.h"

#include "effects/MathConstants.h"
#include "effects/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvanta
{

namespace
{

// The shimmer loop's band.
constexpr double highPassHz = 250.0, lowPassHz = 5500.0;

// Whether any |x| reaches level (NaN does not): an or of comparisons, which vectorises.
bool reaches (const float* x, int n, float level) noexcept
{
    int loud = 0;

    for (int i = 0; i < n; ++i)
        loud |= std::abs (x[i]) >= level;

    return loud != 0;
}

// Parameters arrive from the host's snapshot; NaN and out-of-range values become 0..1. A room
// size above 1 would push the reverb's comb feedback past 1 and let it run away.
float unit (float v) noexcept
{
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f;
}

} // namespace

float ShimmerVerb::roomSizeFor (float size) noexcept
{
    return 0.45f + 0.53f * unit (size);
}

void ShimmerVerb::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // Parameters first: prepare settles the reverb's ramps on them.
    reverb.setParameters (roomSizeFor (0.5f), kDamping);
    reverb.prepare (sampleRate);   // also clears its delay lines

    blockCapacity = std::max (0, maxBlockSize) + 16;
    const auto loop = (size_t) std::max (1L, std::lround (kLoopSeconds * sampleRate));

    for (auto* b : { &reverbL, &reverbR, &feedbackL, &feedbackR })
        b->assign (loop, 0.0f);

    loopIndex = 0;

    // Replaying the last loop brings back its samples; the stretch before it brings back the
    // filters' states. The high-pass remembers longest: e^-25 of a state is left after the
    // warm-up, far below a float's resolution.
    const auto warmUp = (int) std::ceil (25.0 * sampleRate / (twoPiDouble * highPassHz));
    replayLength = (int) loop + warmUp;
    unheard = 0;

    windowLength = (int) std::ceil (0.5 * sampleRate);
    settleLength = (int) std::floor (0.01 * sampleRate) + 1;
    windowFill = sinceSizeChange = 0;
    windowLoud = false;
    windowQuiet = true;
    previousQuiet = false;
    appliedSize = -1.0f;
    asleep = false;

    for (int ch = 0; ch < 2; ++ch)
    {
        shifters[ch].prepare (sampleRate, replayLength);
        lowPass[ch].setCutoff (lowPassHz, sampleRate);
        highPass[ch].setCutoff (highPassHz, sampleRate);
        lowPass[ch].reset();
        highPass[ch].reset();
    }
}

void ShimmerVerb::clearTails() noexcept
{
    reverb.reset();
    std::fill (feedbackL.begin(), feedbackL.end(), 0.0f);
    std::fill (feedbackR.begin(), feedbackR.end(), 0.0f);

    // The filter states too: a stale state would seed a fresh tail through the feedback path.
    for (int ch = 0; ch < 2; ++ch)
    {
        shifters[ch].clear();
        lowPass[ch].reset();
        highPass[ch].reset();
    }

    unheard = 0;   // all at rest, as a shifter that had run would be
}

void ShimmerVerb::sleep (int numSamples) noexcept
{
    // The shifters' history holds zeros, but their phase and place move on exactly as if they had
    // run, so waking up later gives the very samples an awake stage would give. The loop holds
    // zeros too and keeps its place in time likewise.
    for (auto& s : shifters)
        s.skip (numSamples);

    loopIndex = (int) (((long long) loopIndex + numSamples) % loopLength());
}

void ShimmerVerb::catchUp() noexcept
{
    // Further back than the replay reaches, the filters start from rest instead of their states
    // of then; by the time the loop's own samples come round that difference has died away. A
    // bounded cost, once per rise: at most replayLength samples of the shifters' work.
    const bool whole = unheard <= replayLength;
    const int count = std::min (unheard, replayLength);
    const int loop = loopLength();
    float* const fb[2] { feedbackL.data(), feedbackR.data() };

    for (int ch = 0; ch < 2; ++ch)
    {
        if (! whole)
        {
            highPass[ch].reset();
            lowPass[ch].reset();
        }

        int age = count;

        for (; age > loop; --age)
            lowPass[ch].lowPass (highPass[ch].highPass (shifters[ch].replay (age)));

        for (int at = (loopIndex - age + loop) % loop; age > 0; --age)
        {
            fb[ch][at] = softClip (lowPass[ch].lowPass (highPass[ch].highPass (shifters[ch].replay (age))));
            at = at + 1 < loop ? at + 1 : 0;
        }
    }

    unheard = 0;
}

void ShimmerVerb::process (float* left, float* right, int numSamples, float mix, float size, float shimmer) noexcept
{
    const int m = std::clamp (numSamples, 0, capacity());
    const float roomSize = unit (size);

    if (roomSize != appliedSize)
    {
        appliedSize = roomSize;
        sinceSizeChange = 0;
    }

    const float k = 0.55f * unit (shimmer);
    const float wet = 0.8f * unit (mix);

    for (int done = 0; done < m;)
    {
        if (asleep && sinceSizeChange >= settleLength)
        {
            // The first sound wakes the stage on its own sample.
            int quiet = done;

            while (quiet < m && left[quiet] == 0.0f && right[quiet] == 0.0f)
                ++quiet;

            sleep (quiet - done);
            done = quiet;

            if (done == m)
                break;
        }

        asleep = false;

        // A piece may not reach the loop's samples it writes itself, nor run past the gate's window.
        const int n = std::min ({ m - done, loopLength(), windowLength - windowFill });
        run (left + done, right + done, n, k, wet);
        done += n;
    }
}

void ShimmerVerb::run (float* left, float* right, int numSamples, float k, float wet) noexcept
{
    const int n = numSamples;
    const int loop = loopLength();
    const bool quietInput = ! reaches (left, n, kQuietLevel) && ! reaches (right, n, kQuietLevel);

    reverb.setParameters (roomSizeFor (appliedSize), kDamping);

    float* const io[2] { left, right };
    float* const rev[2] { reverbL.data(), reverbR.data() };
    float* const fb[2] { feedbackL.data(), feedbackR.data() };

    if (k == 0.0f)
    {
        // The loop is not heard: the shifters only keep the reverb's output and their time.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                rev[ch][i] = 0.5f * io[ch][i];

        reverb.process (rev[0], rev[1], n);

        for (int ch = 0; ch < 2; ++ch)
        {
            shifters[ch].store (rev[ch], n);

            for (int i = 0; i < n; ++i)
                io[ch][i] += wet * rev[ch][i];
        }

        unheard = std::min (unheard + n, replayLength + 1);
        loopIndex = loopIndex + n < loop ? loopIndex + n : loopIndex + n - loop;
        watchTail (n, quietInput);
        return;
    }

    if (unheard > 0)
        catchUp();

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0, at = loopIndex; i < n; ++i)
        {
            rev[ch][i] = k * fb[ch][at] + 0.5f * io[ch][i];
            at = at + 1 < loop ? at + 1 : 0;
        }
    }

    reverb.process (rev[0], rev[1], n);

    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float s = shifters[ch].process (rev[ch][i]);
            fb[ch][loopIndex] = softClip (lowPass[ch].lowPass (highPass[ch].highPass (s)));
            io[ch][i] += wet * rev[ch][i];
        }

        loopIndex = loopIndex + 1 < loop ? loopIndex + 1 : 0;
    }

    watchTail (n, quietInput);
}

void ShimmerVerb::watchTail (int numSamples, bool quietInput) noexcept
{
    windowLoud = windowLoud || reaches (reverbL.data(), numSamples, kQuietLevel)
                             || reaches (reverbR.data(), numSamples, kQuietLevel);

    windowQuiet = windowQuiet && quietInput;
    windowFill += numSamples;
    sinceSizeChange = std::min (sinceSizeChange + numSamples, settleLength);

    if (windowFill < windowLength)
        return;

    const bool gate = windowQuiet && previousQuiet && sinceSizeChange >= settleLength && ! windowLoud;

    previousQuiet = windowQuiet;
    windowLoud = false;
    windowQuiet = true;
    windowFill = 0;

    if (gate)
    {
        clearTails();
        asleep = true;
    }
}

} // namespace morvanta
