#include "processor/MasterChain.h"

#include "effects/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

constexpr float twoPi = 6.2831853071795864f;

inline bool on (float level) noexcept { return level > 0.001f; }

// Linear interpolation in a circular line at a fractional read position (already in range).
inline float readLine (const float* line, int size, double position) noexcept
{
    const int i0 = (int) position;
    const int i1 = i0 + 1 < size ? i0 + 1 : 0;
    const auto frac = (float) (position - i0);
    return line[i0] + (line[i1] - line[i0]) * frac;
}

} // namespace

int MasterChain::lookaheadFor (double sr) noexcept
{
    return std::max (1, (int) std::lround (sr * 0.0015));
}

void MasterChain::prepare (double sr, int maxBlockSize)
{
    sampleRate = sr;
    const auto srf = (float) sr;

    crushHeldL = crushHeldR = 0.0f;
    crushPhase = 1.0f;

    toneBox.prepare (sr, maxBlockSize);

    grainRate = srf;
    grainTimer = 0.0f;
    grainLength = std::max (1, (int) (sr * 2.0));
    grainBufL.assign ((size_t) grainLength, 0.0f);
    grainBufR.assign ((size_t) grainLength, 0.0f);
    grainWrite = 0;

    for (auto& g : grains)
        g.active = false;

    dcState[0] = dcState[1] = 0.0f;
    dcCoeff = std::exp (-twoPi * 20.0f / srf);

    echoRate = sr;
    echoLineA.assign ((size_t) (sr * 4.0) + 8, 0.0f);
    echoLineB.assign ((size_t) (sr * 4.0) + 8, 0.0f);
    echoWrite = 0;
    echoLow[0] = echoLow[1] = echoBand[0] = echoBand[1] = 0.0f;
    echoLfo = 0.0f;
    echoTime.reset (sr, 0.25);
    echoTime.setCurrentAndTargetValue (echoTime.getTargetValue());

    std::fill (std::begin (plateLineL), std::end (plateLineL), 0.0f);
    std::fill (std::begin (plateLineR), std::end (plateLineR), 0.0f);
    plateWriteL = plateWriteR = 0;
    plateDampL = plateDampR = 0.0f;

    reverb.prepare (sr, maxBlockSize);

    lookahead = lookaheadFor (sr);
    limiterLineL.assign ((size_t) lookahead + 1, 0.0f);
    limiterLineR.assign ((size_t) lookahead + 1, 0.0f);
    limiterScratch.assign ((size_t) (lookahead + std::max (0, maxBlockSize)), 0.0f);
    limiterWrite = 0;
    limiterEnv = 0.0f;
    limiterGain = 1.0f;
    attackCoeff = std::exp (-1.0f / (srf * 0.0012f));
    releaseCoeff = std::exp (-1.0f / (srf * 0.16f));
    lastReduction = 0.0f;
}

void MasterChain::clearTails() noexcept
{
    std::fill (echoLineA.begin(), echoLineA.end(), 0.0f);
    std::fill (echoLineB.begin(), echoLineB.end(), 0.0f);
    echoWrite = 0;
    echoLow[0] = echoLow[1] = echoBand[0] = echoBand[1] = 0.0f;
    echoLfo = 0.0f;
    echoTime.setCurrentAndTargetValue (echoTime.getTargetValue());

    reverb.clearTails();

    std::fill (grainBufL.begin(), grainBufL.end(), 0.0f);
    std::fill (grainBufR.begin(), grainBufR.end(), 0.0f);

    for (auto& g : grains)
        g.active = false;
}

float MasterChain::process (float* l, float* r, int n, const Params& p, double bpm) noexcept
{
    if (n <= 0)
    {
        lastReduction = 0.0f;
        return 0.0f;
    }

    if (on (p.drive))
        drive (l, r, n, p.drive);

    if (on (p.ring))
        ringModulate (l, r, n, p.ring, p.ringhz);

    if (on (p.crush))
        crush (l, r, n, p.crush);

    toneBox.process (l, r, n, p.tone, p.tonemix);

    if (on (p.korn) || grainsWereOn)
        runGrains (l, r, n, p.korn);

    grainsWereOn = on (p.korn);

    blockDc (l, r, n);

    if (on (p.ekomix))
        echo (l, r, n, p, bpm);

    if (on (p.rummix) || on (p.shimmer))
    {
        if (on (p.plat))
            plate (l, r, n, p.plat);

        reverb.process (l, r, n, p.rummix, p.rumsize, p.shimmer);
    }

    if (on (p.width))
        widen (l, r, n, p.width);

    lastReduction = limit (l, r, n, p.volGain);
    return lastReduction;
}

void MasterChain::drive (float* l, float* r, int n, float d) noexcept
{
    const float g = 1.0f + 8.0f * d;
    const float m = 1.0f / (1.0f + 2.5f * d);

    for (float* x : { l, r })
        for (int i = 0; i < n; ++i)
            x[i] = softClip (g * x[i]) * m * 1.6f;
}

void MasterChain::ringModulate (float* l, float* r, int n, float amount, float hz) noexcept
{
    const float step = hz / (float) sampleRate;

    for (int i = 0; i < n; ++i)
    {
        ringPhase += step;

        if (ringPhase > 1.0f)
            ringPhase -= 1.0f;

        const float s = std::sin (twoPi * ringPhase);
        l[i] = l[i] * (1.0f - amount) + amount * s * l[i] * 1.3f;
        r[i] = r[i] * (1.0f - amount) + amount * s * r[i] * 1.3f;
    }
}

void MasterChain::crush (float* l, float* r, int n, float c) noexcept
{
    const float steps = std::exp2 (14.0f - 11.0f * c);
    const float inc = 1.0f / (1.0f + 24.0f * c * c);

    for (int i = 0; i < n; ++i)
    {
        crushPhase += inc;

        if (crushPhase >= 1.0f)
        {
            crushPhase -= 1.0f;
            crushHeldL = l[i];
            crushHeldR = r[i];
        }

        l[i] = std::round (crushHeldL * steps) / steps;
        r[i] = std::round (crushHeldR * steps) / steps;
    }
}

float MasterChain::nextRandom() noexcept
{
    grainSeed ^= grainSeed << 13;
    grainSeed ^= grainSeed >> 17;
    grainSeed ^= grainSeed << 5;
    return (float) (grainSeed >> 8) * (1.0f / 16777216.0f);
}

void MasterChain::spawnGrain (float k) noexcept
{
    grainTimer = grainRate * (0.09f - 0.07f * k) * (nextRandom() + 0.5f);

    Grain* slot = nullptr;

    for (auto& g : grains)
    {
        if (! g.active)
        {
            slot = &g;
            break;
        }
    }

    if (slot == nullptr)
        return;

    slot->length = grainRate * (0.05f + 0.15f * nextRandom());
    slot->start = (float) grainWrite - grainRate * (0.05f + 1.2f * k * nextRandom());

    if (k > 0.6f && nextRandom() < 0.3f)
        slot->rate = 2.0f;
    else
        slot->rate = nextRandom() < 0.15f * k ? -1.0f : 1.0f;

    slot->pan = (2.0f * nextRandom() - 1.0f) * 0.8f;
    slot->age = 0.0f;
    slot->active = true;
}

void MasterChain::runGrains (float* l, float* r, int n, float k) noexcept
{
    const bool spawning = on (k);
    const auto length = (float) grainLength;

    for (int i = 0; i < n; ++i)
    {
        grainBufL[(size_t) grainWrite] = l[i];
        grainBufR[(size_t) grainWrite] = r[i];

        if (spawning && (grainTimer -= 1.0f) <= 0.0f)
            spawnGrain (k);

        float sumL = 0.0f, sumR = 0.0f;

        for (auto& g : grains)
        {
            if (! g.active)
                continue;

            const float env = std::sin (g.age / g.length * 3.14159265f);
            float position = g.start + g.rate * g.age;

            while (position < 0.0f)
                position += length;

            while (position >= length)
                position -= length;

            const auto index = std::min ((size_t) position, (size_t) grainLength - 1);
            sumL += grainBufL[index] * env * (1.0f - g.pan);
            sumR += grainBufR[index] * env * (1.0f + g.pan);

            g.age += 1.0f;

            if (g.age >= g.length)
                g.active = false;
        }

        l[i] = l[i] * (1.0f - 0.5f * k) + sumL * k * 0.6f;
        r[i] = r[i] * (1.0f - 0.5f * k) + sumR * k * 0.6f;

        if (++grainWrite >= grainLength)
            grainWrite = 0;
    }
}

void MasterChain::blockDc (float* l, float* r, int n) noexcept
{
    const float a = dcCoeff;
    const float b = 1.0f - a;

    // Silence through a settled blocker stays silence: nothing to compute.
    const auto settled = [n] (const float* x, float state)
    {
        return state == 0.0f && std::all_of (x, x + n, [] (float v) { return v == 0.0f; });
    };

    const bool skipL = settled (l, dcState[0]), skipR = settled (r, dcState[1]);
    float sl = dcState[0], sr = dcState[1];

    // Each channel's recurrence is serial; running the two side by side lets them overlap.
    if (! skipL && ! skipR)
    {
        for (int i = 0; i < n; ++i)
        {
            sl = a * sl + b * l[i];
            sr = a * sr + b * r[i];
            l[i] -= sl;
            r[i] -= sr;
        }
    }
    else if (! skipL || ! skipR)
    {
        float* x = skipL ? r : l;
        float& s = skipL ? sr : sl;

        for (int i = 0; i < n; ++i)
        {
            s = a * s + b * x[i];
            x[i] -= s;
        }
    }

    dcState[0] = sl;
    dcState[1] = sr;
}

void MasterChain::echo (float* l, float* r, int n, const Params& p, double bpm) noexcept
{
    const auto sr = (float) echoRate;
    echoLowCoeff = std::exp (-twoPi * 340.0f / sr);
    echoBandCoeff = std::exp (-twoPi * 2917.5f / sr);

    const auto seconds = std::clamp ((float) (60.0 / bpm) * p.ekoBeats, 0.01f, 3.5f);
    echoTime.setTargetValue (seconds);
    const float feedback = std::clamp (p.ekofb, 0.0f, 0.7f);
    const float e = p.ekomix;
    const int size = (int) echoLineA.size();

    const auto feedbackFrom = [&] (float y, int line)
    {
        echoLow[line] = y + (echoLow[line] - y) * echoLowCoeff;
        const float h = y - echoLow[line];
        echoBand[line] = h + (echoBand[line] - h) * echoBandCoeff;
        return softClip (echoBand[line] * feedback * 1.1f) / 1.1f;
    };

    for (int i = 0; i < n; ++i)
    {
        const float mono = (l[i] + r[i]) * 0.5f;

        echoLfo += twoPi * 0.55f / sr;

        if (echoLfo > twoPi)
            echoLfo -= twoPi;

        const float t = echoTime.getNextValue() + 0.0006f * std::sin (echoLfo) + 0.000225f * std::sin (2.7f * echoLfo);
        double position = (double) echoWrite - (double) t * echoRate;

        while (position < 0.0)
            position += size;

        const float yA = readLine (echoLineA.data(), size, position);
        const float yB = readLine (echoLineB.data(), size, position);
        l[i] += e * yA;
        r[i] += e * yB;

        const float fbB = feedbackFrom (yB, 1);
        const float fbA = feedbackFrom (yA, 0);
        echoLineA[(size_t) echoWrite] = mono + fbB;
        echoLineB[(size_t) echoWrite] = fbA;

        if (++echoWrite >= size)
            echoWrite = 0;
    }
}

void MasterChain::plate (float* l, float* r, int n, float amount) noexcept
{
    const auto sr = (float) sampleRate;
    const float q = std::clamp (0.6f + 0.35f * amount, 0.0f, 1.0f);
    const float gain = 0.55f + 0.42f * q;

    const auto run = [&] (float* x, float* line, int& write, float& damp, float delay)
    {
        for (int i = 0; i < n; ++i)
        {
            double position = (double) write - (double) delay;

            if (position < 0.0)
                position += kPlateSize;

            const float y = readLine (line, kPlateSize, position);
            damp += (y - damp) * 0.45f;
            line[write] = softClip (x[i] + damp * gain);
            write = (write + 1) & (kPlateSize - 1);
            x[i] += ((x[i] + y) * 0.5f - x[i]) * amount * 0.5f;
        }
    };

    run (l, plateLineL, plateWriteL, plateDampL, std::clamp (sr / 147.0f, 2.0f, 8188.0f));
    run (r, plateLineR, plateWriteR, plateDampR, std::clamp (sr / 163.0f, 2.0f, 8188.0f));
}

void MasterChain::widen (float* l, float* r, int n, float w) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float mid = (l[i] + r[i]) * 0.5f;
        const float side = (l[i] - r[i]) * 0.5f * (1.0f + w);
        l[i] = mid + side;
        r[i] = mid - side;
    }
}

float MasterChain::steadyLimiter (float* l, float* r, int n, float volume) noexcept
{
    // While nothing reaches the threshold, the gain's target is 1 and its glide back to 1 ends on
    // a value that the recurrence maps onto itself (1, or just below it where the rounding
    // sticks). From there on the limiter only delays and scales by that constant. The envelope's
    // exact value cannot matter while it stays at or below the threshold (the target is 1 either
    // way, and a louder sample replaces it outright), so an upper bound stands in for it.
    const float g = limiterGain;

    if (n <= 0 || g > 1.0f || 1.0f + (g - 1.0f) * releaseCoeff != g || limiterEnv > kLimitThreshold
        || n > (int) limiterScratch.size() - lookahead)
        return -1.0f;

    bool under = true;
    float peak = limiterEnv;

    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (l[i] * volume), b = std::abs (r[i] * volume);
        under &= a <= kLimitThreshold && b <= kLimitThreshold;   // false for NaN
        peak = std::max (peak, std::max (a, b));
    }

    if (! under)
        return -1.0f;

    const int lineSize = lookahead + 1;
    float* const lin = limiterScratch.data();

    for (auto [x, line] : { std::pair { l, limiterLineL.data() }, std::pair { r, limiterLineR.data() } })
    {
        // The line's last lookahead samples, oldest first, then the block: the output is the
        // first n of those, and the line keeps the newest lookahead + 1.
        int read = limiterWrite - lookahead;

        if (read < 0)
            read += lineSize;

        const int head = std::min (lookahead, lineSize - read);
        std::copy (line + read, line + read + head, lin);
        std::copy (line, line + lookahead - head, lin + head);

        for (int i = 0; i < n; ++i)
            lin[lookahead + i] = x[i] * volume;

        for (int i = 0; i < n; ++i)
            x[i] = lin[i] * g;

        std::copy (lin + n - 1, lin + n + lookahead, line);
    }

    limiterWrite = 0;
    limiterEnv = peak;
    return 1.0f - g;
}

float MasterChain::limit (float* l, float* r, int n, float volume) noexcept
{
    if (const float steady = steadyLimiter (l, r, n, volume); steady >= 0.0f)
        return steady;

    const int lineSize = lookahead + 1;
    float reduction = 0.0f;

    const auto shape = [] (float y)
    {
        const float a = std::abs (y);
        return a > 0.8f ? std::copysign (0.8f + 0.18f * std::tanh ((a - 0.8f) / 0.18f), y) : y;
    };

    for (int i = 0; i < n; ++i)
    {
        // A non-finite sample would stick in the envelope and disable the limiter for good.
        float xl = l[i] * volume, xr = r[i] * volume;
        xl = std::abs (xl) < 1.0e30f ? xl : 0.0f;
        xr = std::abs (xr) < 1.0e30f ? xr : 0.0f;
        const float peak = std::max (std::abs (xl), std::abs (xr));

        limiterEnv = peak > limiterEnv ? peak : limiterEnv * releaseCoeff + peak * (1.0f - releaseCoeff);

        const float target = limiterEnv > kLimitThreshold ? kLimitThreshold / limiterEnv : 1.0f;
        const float c = limiterGain > target ? attackCoeff : releaseCoeff;
        limiterGain = target + (limiterGain - target) * c;

        limiterLineL[(size_t) limiterWrite] = xl;
        limiterLineR[(size_t) limiterWrite] = xr;
        int read = limiterWrite - lookahead;

        if (read < 0)
            read += lineSize;

        if (++limiterWrite >= lineSize)
            limiterWrite = 0;

        l[i] = shape (limiterLineL[(size_t) read] * limiterGain);
        r[i] = shape (limiterLineR[(size_t) read] * limiterGain);
        reduction = std::max (reduction, 1.0f - limiterGain);
    }

    return reduction;
}

} // namespace morvanta
