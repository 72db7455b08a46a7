#include "effects/InputAnalysis.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{

void InputAnalysis::prepare (double sampleRate) noexcept
{
    *this = InputAnalysis();
    decimRate = (float) (sampleRate * 0.25);
}

void InputAnalysis::process (const float* input, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        inputLevel = std::max (inputLevel * 0.9995f, std::abs (x));
        decimSum += x;

        if (++decimCount < 4)
            continue;

        decimRing[decimWrite] = decimSum * 0.25f;
        decimWrite = (decimWrite + 1) % kRingSize;
        decimSum = 0.0f;
        decimCount = 0;

        if (++hopCount == kHop)
        {
            hopCount = 0;
            analyse();
        }
    }
}

void InputAnalysis::analyse() noexcept
{
    if (! (inputLevel >= 0.01f))
    {
        pitchValid = false;
        return;
    }

    float w[kWindow];
    const int start = (decimWrite - kWindow + kRingSize) % kRingSize;

    for (int j = 0; j < kWindow; ++j)
        w[j] = decimRing[(start + j) % kRingSize];

    float normalised[kMaxLag + 1];
    normalised[0] = 1.0f;
    double running = 0.0;

    static_assert (kSumLength % 8 == 0);

    for (int lag = 1; lag <= kMaxLag; ++lag)
    {
        // Eight independent partial sums: the same multiply-adds, laid out so they vectorise.
        float partial[8] {};

        for (int j = 0; j < kSumLength; j += 8)
        {
            for (int k = 0; k < 8; ++k)
            {
                const float diff = w[j + k] - w[j + k + lag];
                partial[k] += diff * diff;
            }
        }

        double d = 0.0;

        for (const float v : partial)
            d += v;

        running += d;
        normalised[lag] = running > 1e-9 ? (float) (lag * d / running) : 1.0f;
    }

    const int firstLag = std::max (2, (int) (decimRate / 900.0f));
    int lag = -1;

    for (int t = firstLag; t <= kMaxLag - 1; ++t)
    {
        if (normalised[t] < 0.15f)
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

    while (lag < kMaxLag && normalised[lag + 1] < normalised[lag])
        ++lag;

    detectedHz = decimRate / (float) lag;
    pitchValid = detectedHz > 50.0f && detectedHz < 900.0f;
}

} // namespace morvanta
