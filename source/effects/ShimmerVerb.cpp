#include "effects/ShimmerVerb.h"

#include "effects/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvanta
{

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr float pi = 3.14159265358979f;
constexpr int shifterMask = OctaveShifter::kSize - 1;

// Parameters arrive from the host's snapshot; NaN and out-of-range values become 0..1. A room
// size above 1 would push the reverb's comb feedback past 1 and let it run away.
float unit (float v) noexcept
{
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f;
}

} // namespace

void OctaveShifter::prepare (double sampleRate) noexcept
{
    window = (float) std::min (0.05 * sampleRate, 2048.0);
    step = 1.0f / window;
    clear();
    write = 0;
    phase = 0.0f;
}

void OctaveShifter::clear() noexcept
{
    std::fill (std::begin (buffer), std::end (buffer), 0.0f);
}

float OctaveShifter::process (float x) noexcept
{
    buffer[write] = x;

    phase += step;

    if (phase >= 1.0f)
        phase -= 1.0f;

    float s = 0.0f;

    for (int tap = 0; tap < 2; ++tap)
    {
        float w = phase + 0.5f * (float) tap;

        if (w >= 1.0f)
            w -= 1.0f;

        float d = (float) write - ((1.0f - w) * window + 2.0f);

        while (d < 0.0f)
            d += (float) kSize;

        const int whole = (int) d;
        const float frac = d - (float) whole;
        const int i0 = whole & shifterMask;   // d may round up to exactly kSize
        const float a = buffer[i0];
        const float g = std::sin (pi * w);
        s += (a + (buffer[(i0 + 1) & shifterMask] - a) * frac) * g * g;
    }

    write = (write + 1) & shifterMask;
    return s;
}

juce::Reverb::Parameters ShimmerVerb::reverbParameters (float size) noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = 0.45f + 0.53f * unit (size);
    p.damping = 0.35f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

void ShimmerVerb::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // Parameters first: setSampleRate settles the reverb's smoothed gains on them, so the dry
    // signal of its default parameters never leaks into the wet output.
    reverb.setParameters (reverbParameters (0.5f));
    reverb.setSampleRate (sampleRate);   // also clears its delay lines

    const auto size = (size_t) std::max (0, maxBlockSize) + 16;

    for (auto* b : { &reverbL, &reverbR, &feedbackL, &feedbackR })
        b->assign (size, 0.0f);

    windowLength = (int) std::ceil (0.5 * sampleRate);
    settleLength = (int) std::floor (0.01 * sampleRate) + 1;
    windowFill = sinceSizeChange = 0;
    windowPeak = previousPeak = 0.0f;
    windowQuiet = true;
    previousQuiet = false;
    appliedSize = -1.0f;
    asleep = false;

    for (int ch = 0; ch < 2; ++ch)
    {
        shifters[ch].prepare (sampleRate);
        lpCoef[ch] = (float) std::exp (-twoPi * 5500.0 / sampleRate);
        hpCoef[ch] = (float) std::exp (-twoPi * 250.0 / sampleRate);
        lpState[ch] = hpState[ch] = 0.0f;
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
        lpState[ch] = hpState[ch] = 0.0f;
    }
}

void ShimmerVerb::sleep (int numSamples) noexcept
{
    // The shifters' buffers hold zeros, but their phase and write index move on exactly as if
    // they had run, so waking up later gives the very samples an awake stage would give.
    for (auto& s : shifters)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            s.phase += s.step;

            if (s.phase >= 1.0f)
                s.phase -= 1.0f;
        }

        s.write = (s.write + numSamples) & shifterMask;
    }
}

void ShimmerVerb::process (float* left, float* right, int numSamples, float mix, float size, float shimmer) noexcept
{
    const int m = std::clamp (numSamples, 0, capacity());
    const float roomSize = unit (size);
    float inputPeak = 0.0f;

    for (int i = 0; i < m; ++i)
        inputPeak = std::max (inputPeak, std::max (std::abs (left[i]), std::abs (right[i])));

    const bool silent = inputPeak == 0.0f;

    if (roomSize != appliedSize)
    {
        appliedSize = roomSize;
        sinceSizeChange = 0;
    }

    if (asleep && silent && sinceSizeChange >= settleLength)
    {
        sleep (m);
        return;
    }

    asleep = false;
    reverb.setParameters (reverbParameters (roomSize));

    const float k = 0.55f * unit (shimmer);
    const float wet = 0.8f * unit (mix);
    float* const io[2] { left, right };
    float* const rev[2] { reverbL.data(), reverbR.data() };
    float* const fb[2] { feedbackL.data(), feedbackR.data() };

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < m; ++i)
            rev[ch][i] = k * fb[ch][i] + 0.5f * io[ch][i];

    if (m > 0)
        reverb.processStereo (rev[0], rev[1], m);

    for (int i = 0; i < m; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float s = shifters[ch].process (rev[ch][i]);
            hpState[ch] = s + (hpState[ch] - s) * hpCoef[ch];
            const float u = s - hpState[ch];
            lpState[ch] = u + (lpState[ch] - u) * lpCoef[ch];
            fb[ch][i] = softClip (lpState[ch]);
            io[ch][i] += wet * rev[ch][i];
        }
    }

    // A following longer block must not feed back what an earlier one left behind.
    for (int ch = 0; ch < 2; ++ch)
        std::fill (fb[ch] + m, fb[ch] + capacity(), 0.0f);

    watchTail (m, inputPeak < kQuietLevel);
}

void ShimmerVerb::watchTail (int numSamples, bool quietInput) noexcept
{
    for (const auto* channel : { reverbL.data(), reverbR.data() })
        for (int i = 0; i < numSamples; ++i)
            windowPeak = std::max (windowPeak, std::abs (channel[i]));

    windowQuiet = windowQuiet && quietInput;
    windowFill += numSamples;
    sinceSizeChange = std::min (sinceSizeChange + numSamples, settleLength);

    if (windowFill < windowLength)
        return;

    const bool stalled = windowPeak < kStallLevel && windowPeak >= 0.85f * previousPeak;
    const bool gate = windowQuiet && previousQuiet && sinceSizeChange >= settleLength
                   && (windowPeak < kQuietLevel || stalled);

    previousPeak = windowPeak;
    previousQuiet = windowQuiet;
    windowPeak = 0.0f;
    windowQuiet = true;
    windowFill = 0;

    if (gate)
    {
        clearTails();
        asleep = true;
    }
}

} // namespace morvanta
