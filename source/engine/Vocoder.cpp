#include "engine/Vocoder.h"

#include "effects/BandPass.h"
#include "effects/BandPassBank.h"
#include "effects/CpuDispatch.h"
#include "effects/Noise.h"
#include "effects/VectorLanes.h"
#include "params/Params.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace morvanta
{

namespace
{

// Both channels' lane sums added up in the same tree (sumLanes). Spelled with vector types because
// the compiler scalarises the plain loops.
inline void addLanes (const float (&left)[16], const float (&right)[16], float& sumL, float& sumR) noexcept
{
    Floats16 l, r;
    loadLanes (left, l);
    loadLanes (right, r);
    sumLanes (l, r, sumL, sumR);
}

} // namespace

// The sum over bands is kept per lane and added up in a fixed tree, so it comes out the same at
// every vector width. The sibilance filter's one-sample recurrence rides along, its wait hidden
// behind the bands.
MORVANTA_VECTOR_CLONES
void Vocoder::runBands (const float (*__restrict c)[kLaneCount], float (*__restrict st)[kLaneCount],
                        const float* __restrict gate, int groups, Controls& f,
                        const float* __restrict modulator, const float* __restrict carrierL,
                        const float* __restrict carrierR, float* __restrict outL, float* __restrict outR,
                        int n) noexcept
{
    static_assert (kLanes == 16, "addLanes adds 16 lanes");
    const float attack = f.attack, release = f.release, gainCoeff = f.gainCoeff, makeup = f.makeup;
    const bool frozen = f.frozen;
    const float hiss = f.sibilance, hissCoeff = f.sibilanceCoeff;
    const bool hissing = hiss > 0.0f;
    float hissState = f.sibilanceState;

    for (int s = 0; s < n; ++s)
    {
        const float m = modulator[s], cl = carrierL[s], cr = carrierR[s];

        for (int g = 0; g < groups && ! frozen; ++g)
        {
            for (int k = 0; k < kLanes; ++k)
            {
                const int i = g * kLanes + k;
                const float y = c[anB0][i] * m + st[anS1][i];
                st[anS1][i] = st[anS2][i] - c[anA1][i] * y;
                st[anS2][i] = -c[anB0][i] * m - c[anA2][i] * y;
                const float a = std::abs (y);
                const float e = st[envelope][i];
                st[envelope][i] = a + (e - a) * (a > e ? attack : release);
            }
        }

        float sumL[kLanes] {}, sumR[kLanes] {};

        for (int g = 0; g < groups; ++g)
        {
            for (int k = 0; k < kLanes; ++k)
            {
                const int i = g * kLanes + k;
                st[gain][i] += (gate[i] - st[gain][i]) * gainCoeff;
                const float w = st[gain][i] * st[envelope][i] * makeup;

                const float yl = c[caB0][i] * cl + st[leftS1][i];
                st[leftS1][i] = st[leftS2][i] - c[caA1][i] * yl;
                st[leftS2][i] = -c[caB0][i] * cl - c[caA2][i] * yl;

                const float yr = c[caB0][i] * cr + st[rightS1][i];
                st[rightS1][i] = st[rightS2][i] - c[caA1][i] * yr;
                st[rightS2][i] = -c[caB0][i] * cr - c[caA2][i] * yr;

                sumL[k] += yl * w;
                sumR[k] += yr * w;
            }
        }

        float l, r;
        addLanes (sumL, sumR, l, r);
        outL[s] += l;
        outR[s] += r;

        if (hissing)
        {
            hissState = m + (hissState - m) * hissCoeff;
            const float h = (m - hissState) * hiss;
            outL[s] += h;
            outR[s] += h;
        }
    }

    f.sibilanceState = hissState;
}

void Vocoder::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    carriers[0].reset (0.11f, 81u);
    carriers[1].reset (0.53f, 119u);
    sibilance.setCutoff (4500.0f, newSampleRate);
    sibilance.reset();
    lastBands = -1;   // rebuild at the next chunk
    lastReact = -1.0f;
    gainCoeff = 1.0f - std::exp (-1.0f / (0.004f * sampleRate));

    // The filter states start again; the envelopes and gains go on.
    for (auto* lanes : { state, parked })
        for (const int row : { anS1, anS2, leftS1, leftS2, rightS1, rightS2 })
            std::fill (std::begin (lanes[row]), std::end (lanes[row]), 0.0f);
}

float Vocoder::bandCentre (int band, int bands) noexcept
{
    const double ratio = std::pow (77.27273, 1.0 / (bands - 1));
    return (float) (110.0 * std::pow (ratio, band));
}

void Vocoder::followerTimesMs (float react, float& attackMs, float& releaseMs) noexcept
{
    attackMs = 0.3f * react > 0.5f ? 0.3f * react : 0.5f;
    releaseMs = react > 2.0f ? react : 2.0f;
}

void Vocoder::setLiveBands (int bands) noexcept
{
    for (int row = 0; row < kStates; ++row)
    {
        for (int i = bands; i < liveBands; ++i)
        {
            parked[row][i] = state[row][i];
            state[row][i] = 0.0f;
        }

        for (int i = liveBands; i < bands; ++i)
            state[row][i] = parked[row][i];
    }

    for (auto& row : coefficients)
        std::fill (row + bands, row + kLaneCount, 0.0f);

    liveBands = bands;
}

void Vocoder::updateBank (int bands, float formantScale, float sharp) noexcept
{
    if (bands != lastBands || sharp != lastSharp)
    {
        setLiveBands (bands);

        const double ratio = std::pow (77.27273, 1.0 / (bands - 1));
        bandQ = (float) ((0.9 + 3.5 * sharp) / (ratio - 1.0 / ratio));

        for (int i = 0; i < bands; ++i)
        {
            centres[i] = bandCentre (i, bands);
            BandPass analysis;
            analysis.set (centres[i], bandQ, sampleRate);
            coefficients[anB0][i] = analysis.b0;
            coefficients[anA1][i] = analysis.a1;
            coefficients[anA2][i] = analysis.a2;
        }

        makeup = (1.0f + 0.6f * sharp) * 26.0f / std::sqrt ((float) bands);
        lastBands = bands;
        lastSharp = sharp;
        lastFormantScale = std::numeric_limits<float>::quiet_NaN();   // the carriers follow below
    }

    if (formantScale == lastFormantScale)
        return;

    alignas (64) float freqs[kMaxBands];

    for (int i = 0; i < bands; ++i)
        freqs[i] = centres[i] * formantScale;

    setBandPasses (freqs, bandQ, sampleRate, coefficients[caB0], coefficients[caA1], coefficients[caA2], bands);
    lastFormantScale = formantScale;
}

void Vocoder::renderCarriers (int source, const float* freqL, const float* freqR, const float* amps, int voices,
                              float spread, float* outL, float* outR, int n) noexcept
{
    carriers[0].render (source, freqL, amps, voices, -spread, outL, n, sampleRate);
    carriers[1].render (source, freqR, amps, voices, spread, outR, n, sampleRate);

    for (int i = 0; i < n; ++i)
    {
        const float w = 0.08f * bipolarNoise (carrierNoise);
        outL[i] += w;
        outR[i] += w;
    }
}

void Vocoder::process (const float* modulator, const float* carrierL, const float* carrierR, float* outL, float* outR,
                       int n, const Params& p, int sixteenthIndex) noexcept
{
    const int bands = liveBands;

    // The 16-step band gate: BANDHITS hits rotating one step per sixteenth, three steps per band.
    // It changes once a sixteenth at most, so it is rebuilt only then.
    const GateKey key { std::max (sixteenthIndex, 0), std::clamp (p.bandhits, 0, 16), bands,
                        p.bandrytm > 0.001f ? p.bandrytm : 0.0f };

    if (! (key == gateKey))
    {
        for (int b = 0; b < kLaneCount; ++b)
        {
            if (b >= bands)
                gate[b] = 0.0f;
            else if (key.depth > 0.0f)
                gate[b] = ((key.sixteenth + 3 * b) * key.hits) % 16 < key.hits ? 1.0f : 1.0f - key.depth;
            else
                gate[b] = 1.0f;
        }

        gateKey = key;
    }

    if (p.react != lastReact)
    {
        float attackMs, releaseMs;
        followerTimesMs (p.react, attackMs, releaseMs);
        attack = std::exp (-1.0f / (attackMs * 0.001f * sampleRate));
        release = std::exp (-1.0f / (releaseMs * 0.001f * sampleRate));
        lastReact = p.react;
    }

    Controls controls { attack, release, gainCoeff, makeup, p.sibilans > 0.001f ? p.sibilans * 0.8f : 0.0f,
                        sibilance.coeff, sibilance.state, p.frys };
    runBands (coefficients, state, gate, (bands + kLanes - 1) / kLanes, controls, modulator, carrierL, carrierR,
              outL, outR, n);
    sibilance.state = controls.sibilanceState;
}

} // namespace morvanta
