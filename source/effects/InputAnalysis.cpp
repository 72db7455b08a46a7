#include "effects/InputAnalysis.h"

#include "effects/CpuDispatch.h"
#include "effects/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvanta
{

void InputAnalysis::prepare (double sampleRate) noexcept
{
    *this = InputAnalysis();
    decimRate = (float) (sampleRate * 0.25);
}

void InputAnalysis::process (const float* input, int numSamples) noexcept
{
    // Level and decimation state in locals: the ring's stores would otherwise keep them in memory.
    float level = inputLevel, sum = decimSum;
    int count = decimCount;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        level = std::max (level * 0.9995f, std::abs (x));
        sum += x;

        if (++count < 4)
            continue;

        decimRing[decimWrite] = sum * 0.25f;
        decimWrite = (decimWrite + 1) % kRingSize;
        sum = 0.0f;
        count = 0;

        if (++hopCount == kHop)
        {
            hopCount = 0;
            inputLevel = level;
            analyse();
        }
    }

    inputLevel = level;
    decimSum = sum;
    decimCount = count;
}

namespace
{

constexpr int kLagBlock = 4;

// The squared differences of lags first .. first + kLagBlock - 1, each as eight partial sums
// taken in the same order for every lag: four lags side by side keep the adders busy, and every
// partial sum rounds as it would alone.
MORVANTA_VECTOR_CLONES
void differenceBlock (const float* __restrict w, int first, float (*__restrict out)[8]) noexcept
{
    Floats8 acc0 {}, acc1 {}, acc2 {}, acc3 {};
    static_assert (kLagBlock == 4);

    for (int j = 0; j < InputAnalysis::kSumLength; j += 8)
    {
        Floats8 a, b0, b1, b2, b3;
        loadLanes (w + j, a);
        loadLanes (w + j + first, b0);
        loadLanes (w + j + first + 1, b1);
        loadLanes (w + j + first + 2, b2);
        loadLanes (w + j + first + 3, b3);
        b0 = a - b0;
        b1 = a - b1;
        b2 = a - b2;
        b3 = a - b3;
        acc0 += b0 * b0;
        acc1 += b1 * b1;
        acc2 += b2 * b2;
        acc3 += b3 * b3;
    }

    storeLanes (acc0, out[0]);
    storeLanes (acc1, out[1]);
    storeLanes (acc2, out[2]);
    storeLanes (acc3, out[3]);
}

} // namespace

void InputAnalysis::analyse() noexcept
{
    if (! (inputLevel >= 0.01f))
    {
        pitchValid = false;
        return;
    }

    // Lags past kMaxLag in the last block read the zeros after the window; they are never used.
    static_assert (kSumLength % 8 == 0);
    constexpr int lastBlockLag = 1 + ((kMaxLag - 1) / kLagBlock) * kLagBlock + kLagBlock - 1;
    float w[kSumLength + lastBlockLag];
    static_assert (kSumLength + kMaxLag + 1 == kWindow && kWindow <= kRingSize);
    const int start = (decimWrite - kWindow + kRingSize) % kRingSize;
    const int head = std::min (kWindow, kRingSize - start);
    std::copy (decimRing + start, decimRing + start + head, w);
    std::copy (decimRing, decimRing + kWindow - head, w + head);
    std::fill (w + kWindow, std::end (w), 0.0f);

    // Normalised differences are made in lag order only as far as the pick reads them: a voice's
    // period is usually found in the first third of the lags.
    float normalised[lastBlockLag + 1];
    normalised[0] = 1.0f;
    int ready = 0;
    double running = 0.0;

    const auto at = [&] (int lag)
    {
        while (ready < lag)
        {
            float partial[kLagBlock][8];
            differenceBlock (w, ready + 1, partial);

            for (int l = 0; l < kLagBlock; ++l)
            {
                double d = 0.0;

                for (const float v : partial[l])
                    d += v;

                running += d;
                const int t = ready + 1 + l;
                normalised[t] = running > 1e-9 ? (float) (t * d / running) : 1.0f;
            }

            ready += kLagBlock;
        }

        return normalised[lag];
    };

    const int firstLag = std::max (2, (int) (decimRate / 900.0f));
    int lag = -1;

    for (int t = firstLag; t <= kMaxLag - 1; ++t)
    {
        if (at (t) < 0.15f)
        {
            lag = t;
            break;
        }
    }

    if (lag < 0)
    {
        pitchValid = false;
        return;
    }

    while (lag < kMaxLag && at (lag + 1) < at (lag))
        ++lag;

    detectedHz = decimRate / (float) lag;
    pitchValid = detectedHz > 50.0f && detectedHz < 900.0f;
}

} // namespace morvanta
