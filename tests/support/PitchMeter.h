#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The fundamental of a steady, periodic stretch of sound: the lag where the normalised
// autocorrelation peaks, searched within a factor of 1.3 around the period of guessHz (so neither
// half nor double the period can win), refined by a parabola through the peak and its neighbours.
// Good to a fraction of a cent on a held vowel a few thousand samples long.
inline double measuredHz (const float* x, int n, double sampleRate, double guessHz)
{
    const double period = sampleRate / guessHz;
    const int minLag = std::max (2, (int) std::floor (period / 1.3));
    const int maxLag = (int) std::ceil (period * 1.3) + 1;
    const int window = n - maxLag;

    if (window < 2 * maxLag)
        return 0.0;

    std::vector<double> r ((size_t) (maxLag + 2), -1.0);

    for (int lag = minLag - 1; lag <= maxLag + 1 && lag + window <= n; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;

        for (int i = 0; i < window; ++i)
        {
            xy += (double) x[i] * x[i + lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + lag] * x[i + lag];
        }

        r[(size_t) lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
    }

    int best = minLag;

    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[(size_t) lag] > r[(size_t) best])
            best = lag;

    const double a = r[(size_t) best - 1], b = r[(size_t) best], c = r[(size_t) best + 1];
    const double curve = a - 2.0 * b + c;
    const double shift = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
    return sampleRate / (best + shift);
}

inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}
