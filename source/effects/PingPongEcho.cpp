#include "effects/PingPongEcho.h"

#include "effects/DelayRead.h"
#include "effects/MathConstants.h"
#include "effects/SoftClip.h"
#include "effects/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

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

    const float phaseStep = twoPi * wobbleHz / sr;
    float* const a = lineA.data();
    float* const b = lineB.data();

    // The state lives in locals for the block: l and r may alias any float member, which would
    // otherwise keep every recurrence going through memory.
    float phase = wobblePhase;
    auto time = delayTime;
    OnePole lowA = lowCut[0], lowB = lowCut[1], highA = highCut[0], highB = highCut[1];
    int w = write;

    const auto clip = [fb] (float band) { return softClip (band * fb * clipHeadroom) / clipHeadroom; };

    for (int start = 0; start < n; start += kPiece)
    {
        const int m = std::min (kPiece, n - start);
        float* const pl = l + start;
        float* const pr = r + start;
        float mono[kPiece], yA[kPiece], yB[kPiece], bandA[kPiece], bandB[kPiece];
        double position[kPiece];
        bool readsAhead = true;

        for (int i = 0, wi = w; i < m; ++i)
        {
            mono[i] = (pl[i] + pr[i]) * 0.5f;
            phase += phaseStep;

            if (phase > twoPi)
                phase -= twoPi;

            const float t = time.getNextValue() + wobbleSeconds * std::sin (phase)
                          + overtoneSeconds * std::sin (overtoneRatio * phase);
            const double back = (double) t * sampleRate;
            double p = (double) wi - back;
            readsAhead = readsAhead && back > m + 1;

            while (p < 0.0)
                p += size;

            position[i] = p;

            if (++wi >= size)
                wi = 0;
        }

        if (! readsAhead)
        {
            // A short delay (the glide up from a fresh start) reads what this piece has just
            // written: one sample at a time.
            for (int i = 0; i < m; ++i)
            {
                const float ya = readInterpolated (a, size, position[i]);
                const float yb = readInterpolated (b, size, position[i]);
                pl[i] += mix * ya;
                pr[i] += mix * yb;
                const float fbB = clip (highB.lowPass (lowB.highPass (yb)));
                const float fbA = clip (highA.lowPass (lowA.highPass (ya)));
                a[w] = mono[i] + fbB;
                b[w] = fbA;

                if (++w >= size)
                    w = 0;
            }

            continue;
        }

        // Every read lands before the piece's first write, so the reads, the filters, the clip
        // and the writes can each run over the whole piece.
        for (int i = 0; i < m; ++i)
        {
            yA[i] = readInterpolated (a, size, position[i]);
            yB[i] = readInterpolated (b, size, position[i]);
        }

        for (int i = 0; i < m; ++i)
        {
            pl[i] += mix * yA[i];
            pr[i] += mix * yB[i];
        }

        // Both lines' feedback filters side by side, lane 0 line A and lane 1 line B: each lane
        // does the one filter pair's arithmetic.
        {
            const Floats2 lowCoeff { lowA.coeff, lowB.coeff }, highCoeff { highA.coeff, highB.coeff };
            Floats2 low { lowA.state, lowB.state }, high { highA.state, highB.state };

            for (int i = 0; i < m; ++i)
            {
                const Floats2 y { yA[i], yB[i] };
                low = y + (low - y) * lowCoeff;
                const Floats2 hp = y - low;
                high = hp + (high - hp) * highCoeff;
                bandA[i] = high[0];
                bandB[i] = high[1];
            }

            lowA.state = low[0];
            lowB.state = low[1];
            highA.state = high[0];
            highB.state = high[1];
        }

        // The clip four at a time, the same values as one at a time.
        for (float* band : { bandA, bandB })
        {
            int i = 0;

            for (; i + 4 <= m; i += 4)
            {
                Floats4 x;
                loadLanes (band + i, x);
                x = softClip (x * fb * clipHeadroom) / clipHeadroom;
                storeLanes (x, band + i);
            }

            for (; i < m; ++i)
                band[i] = clip (band[i]);
        }

        for (int i = 0; i < m; ++i)
        {
            a[w] = mono[i] + bandB[i];
            b[w] = bandA[i];

            if (++w >= size)
                w = 0;
        }
    }

    wobblePhase = phase;
    delayTime = time;
    lowCut[0] = lowA;
    lowCut[1] = lowB;
    highCut[0] = highA;
    highCut[1] = highB;
    write = w;
}

} // namespace morvanta
