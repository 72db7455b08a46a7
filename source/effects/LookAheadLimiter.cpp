#include "effects/LookAheadLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace morvanta
{

namespace
{

// A magnitude's bits without the sign.
inline std::int32_t bitsOf (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits & 0x7fffffff;
}

} // namespace

int LookAheadLimiter::lookaheadFor (double sampleRate) noexcept
{
    constexpr double lookaheadSeconds = 0.0015;
    return std::max (1, (int) std::lround (sampleRate * lookaheadSeconds));
}

void LookAheadLimiter::prepare (double sampleRate, int maxBlockSize)
{
    constexpr float attackSeconds = 0.0012f, releaseSeconds = 0.16f;
    const auto srf = (float) sampleRate;

    delay = lookaheadFor (sampleRate);
    lineL.assign ((size_t) delay + 1, 0.0f);
    lineR.assign ((size_t) delay + 1, 0.0f);
    scratch.assign ((size_t) (delay + std::max (0, maxBlockSize)), 0.0f);
    write = 0;
    envelope = 0.0f;
    currentGain = 1.0f;
    attackCoeff = std::exp (-1.0f / (srf * attackSeconds));
    releaseCoeff = std::exp (-1.0f / (srf * releaseSeconds));
}

float LookAheadLimiter::process (float* l, float* r, int n, float volume) noexcept
{
    if (const float steady = processSteady (l, r, n, volume); steady >= 0.0f)
        return steady;

    return processEachSample (l, r, n, volume);
}

float LookAheadLimiter::processSteady (float* l, float* r, int n, float volume) noexcept
{
    // While nothing reaches the threshold, the gain's target is 1 and its glide back to 1 ends on
    // a value that the recurrence maps onto itself (1, or just below it where the rounding
    // sticks). From there on the limiter only delays and scales by that constant, and the knee
    // (above 0.8) is out of reach. The envelope's exact value cannot matter while it stays at or
    // below the threshold (the target is 1 either way, and a louder sample replaces it outright),
    // so an upper bound stands in for it.
    const float g = currentGain;

    if (n <= 0 || g > 1.0f || 1.0f + (g - 1.0f) * releaseCoeff != g || envelope > kThreshold
        || n > (int) scratch.size() - delay)
        return -1.0f;

    // Magnitudes compared as bit patterns: for any but NaN their order is the floats' order, NaN
    // lies above every threshold, and the integer maximum vectorises. A stretch at a time, so that
    // a loud block gives up early.
    const std::int32_t threshold = bitsOf (kThreshold);
    std::int32_t top = 0;

    for (int from = 0; from < n; from += 32)
    {
        for (int i = from, to = std::min (n, from + 32); i < to; ++i)
            top = std::max (top, std::max (bitsOf (l[i] * volume), bitsOf (r[i] * volume)));

        if (top > threshold)
            return -1.0f;
    }

    float loudest;
    std::memcpy (&loudest, &top, sizeof loudest);
    const float peak = std::max (envelope, loudest);

    const int lineSize = delay + 1;
    float* const lin = scratch.data();

    for (auto [x, line] : { std::pair { l, lineL.data() }, std::pair { r, lineR.data() } })
    {
        // The line's last `delay` samples, oldest first, then the block: the output is the
        // first n of those, and the line keeps the newest delay + 1.
        int read = write - delay;

        if (read < 0)
            read += lineSize;

        const int head = std::min (delay, lineSize - read);
        std::copy (line + read, line + read + head, lin);
        std::copy (line, line + delay - head, lin + head);

        for (int i = 0; i < n; ++i)
            lin[delay + i] = x[i] * volume;

        for (int i = 0; i < n; ++i)
            x[i] = lin[i] * g;

        std::copy (lin + n - 1, lin + n + delay, line);
    }

    write = 0;
    envelope = peak;
    return 1.0f - g;
}

float LookAheadLimiter::processEachSample (float* l, float* r, int n, float volume) noexcept
{
    constexpr float knee = 0.8f, kneeWidth = 0.18f;
    const int lineSize = delay + 1;
    float reduction = 0.0f;

    const auto shape = [] (float y)
    {
        const float a = std::abs (y);
        return a > knee ? std::copysign (knee + kneeWidth * std::tanh ((a - knee) / kneeWidth), y) : y;
    };

    // The state in locals for the block: l and r may alias any float member, which would
    // otherwise send both recurrences through memory.
    float env = envelope, gain = currentGain;
    int w = write;
    float* const lineLeft = lineL.data();
    float* const lineRight = lineR.data();

    for (int i = 0; i < n; ++i)
    {
        // A non-finite sample would stick in the envelope and disable the limiter for good.
        float xl = l[i] * volume, xr = r[i] * volume;
        xl = std::abs (xl) < 1.0e30f ? xl : 0.0f;
        xr = std::abs (xr) < 1.0e30f ? xr : 0.0f;
        const float peak = std::max (std::abs (xl), std::abs (xr));

        env = peak > env ? peak : env * releaseCoeff + peak * (1.0f - releaseCoeff);

        const float target = env > kThreshold ? kThreshold / env : 1.0f;
        const float c = gain > target ? attackCoeff : releaseCoeff;
        gain = target + (gain - target) * c;

        lineLeft[w] = xl;
        lineRight[w] = xr;
        int read = w - delay;

        if (read < 0)
            read += lineSize;

        if (++w >= lineSize)
            w = 0;

        l[i] = shape (lineLeft[read] * gain);
        r[i] = shape (lineRight[read] * gain);
        reduction = std::max (reduction, 1.0f - gain);
    }

    envelope = env;
    currentGain = gain;
    write = w;
    return reduction;
}

} // namespace morvanta
