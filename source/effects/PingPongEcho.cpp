#include "effects/PingPongEcho.h"

#include "effects/DelayRead.h"
#include "effects/MathConstants.h"
#include "effects/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{

void PingPongEcho::prepare (double newSampleRate)
{
    constexpr double lineSeconds = 4.0;    // above the longest delay with its wobble
    constexpr double glideSeconds = 0.25;  // of a new delay time
    constexpr float lowCutHz = 340.0f, highCutHz = 2917.5f;

    sampleRate = newSampleRate;
    lineA.assign ((size_t) (sampleRate * lineSeconds) + 8, 0.0f);
    lineB.assign ((size_t) (sampleRate * lineSeconds) + 8, 0.0f);
    write = 0;

    for (int line = 0; line < 2; ++line)
    {
        lowCut[line].setCutoff (lowCutHz, (float) sampleRate);
        highCut[line].setCutoff (highCutHz, (float) sampleRate);
        lowCut[line].reset();
        highCut[line].reset();
    }

    wobblePhase = 0.0f;
    delayTime.reset (sampleRate, glideSeconds);
    delayTime.setCurrentAndTargetValue (delayTime.getTargetValue());
}

void PingPongEcho::clearTails() noexcept
{
    std::fill (lineA.begin(), lineA.end(), 0.0f);
    std::fill (lineB.begin(), lineB.end(), 0.0f);
    write = 0;

    for (int line = 0; line < 2; ++line)
    {
        lowCut[line].reset();
        highCut[line].reset();
    }

    wobblePhase = 0.0f;
    delayTime.setCurrentAndTargetValue (delayTime.getTargetValue());
}

void PingPongEcho::process (float* l, float* r, int n, float mix, float feedback, float delaySeconds) noexcept
{
    constexpr float wobbleHz = 0.55f;
    constexpr float wobbleSeconds = 0.0006f, overtoneSeconds = 0.000225f, overtoneRatio = 2.7f;
    constexpr float clipHeadroom = 1.1f;

    const auto sr = (float) sampleRate;
    delayTime.setTargetValue (std::clamp (delaySeconds, 0.01f, 3.5f));
    const float fb = std::clamp (feedback, 0.0f, 0.7f);
    const int size = (int) lineA.size();

    const auto feedbackFrom = [&] (float y, int line)
    {
        const float band = highCut[line].lowPass (lowCut[line].highPass (y));
        return softClip (band * fb * clipHeadroom) / clipHeadroom;
    };

    for (int i = 0; i < n; ++i)
    {
        const float mono = (l[i] + r[i]) * 0.5f;

        wobblePhase += twoPi * wobbleHz / sr;

        if (wobblePhase > twoPi)
            wobblePhase -= twoPi;

        const float t = delayTime.getNextValue() + wobbleSeconds * std::sin (wobblePhase)
                      + overtoneSeconds * std::sin (overtoneRatio * wobblePhase);
        double position = (double) write - (double) t * sampleRate;

        while (position < 0.0)
            position += size;

        const float yA = readInterpolated (lineA.data(), size, position);
        const float yB = readInterpolated (lineB.data(), size, position);
        l[i] += mix * yA;
        r[i] += mix * yB;

        const float fbB = feedbackFrom (yB, 1);
        const float fbA = feedbackFrom (yA, 0);
        lineA[(size_t) write] = mono + fbB;
        lineB[(size_t) write] = fbA;

        if (++write >= size)
            write = 0;
    }
}

} // namespace morvanta
