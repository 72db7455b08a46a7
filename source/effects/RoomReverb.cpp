#include "effects/RoomReverb.h"

#include "effects/CpuDispatch.h"

#include <algorithm>

namespace morvanta
{

namespace
{

constexpr int combTunings[CombBank::kCombs] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };   // at 44.1 kHz
constexpr int allPassTunings[AllPassChain::kStages] { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

constexpr float inputGain = 0.015f;
constexpr float wetGain = 3.0f;   // wet 1 at full width

int scaled (int samplesAt44k, double sampleRate) noexcept
{
    return std::max (1, (int) (((long long) (int) sampleRate * samplesAt44k) / 44100));
}

} // namespace

void RoomReverb::combLengths (double sampleRate, int (&lengths)[CombBank::kLanes]) noexcept
{
    for (int j = 0; j < CombBank::kCombs; ++j)
    {
        lengths[j] = scaled (combTunings[j], sampleRate);
        lengths[CombBank::kCombs + j] = scaled (combTunings[j] + stereoSpread, sampleRate);
    }
}

void RoomReverb::allPassLengths (double sampleRate, int (&left)[AllPassChain::kStages],
                                 int (&right)[AllPassChain::kStages]) noexcept
{
    for (int s = 0; s < AllPassChain::kStages; ++s)
    {
        left[s] = scaled (allPassTunings[s], sampleRate);
        right[s] = scaled (allPassTunings[s] + stereoSpread, sampleRate);
    }
}

void RoomReverb::prepare (double sampleRate)
{
    int c[CombBank::kLanes], a[2][AllPassChain::kStages];
    combLengths (sampleRate, c);
    allPassLengths (sampleRate, a[0], a[1]);

    // Every line's reads within a piece must come from earlier pieces.
    piece = kMaxPiece;

    for (int length : c)
        piece = std::min (piece, length);

    for (const auto& lengths : a)
        for (int length : lengths)
            piece = std::min (piece, length);

    combs.prepare (c, piece);
    diffusers[0].prepare (a[0], piece);
    diffusers[1].prepare (a[1], piece);

    damping.reset (sampleRate, 0.01);
    feedback.reset (sampleRate, 0.01);
}

void RoomReverb::setParameters (float roomSize, float dampingLevel) noexcept
{
    damping.setTargetValue (dampingLevel * 0.4f);
    feedback.setTargetValue (roomSize * 0.28f + 0.7f);
}

void RoomReverb::reset() noexcept
{
    combs.reset();
    diffusers[0].reset();
    diffusers[1].reset();
}

void RoomReverb::process (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples; done += piece)
        processPiece (left + done, right + done, std::min (piece, numSamples - done));
}

void RoomReverb::processPiece (float* left, float* right, int n) noexcept
{
    // Per-sample values only while a ramp moves; settled, the targets are simply repeated.
    if (damping.isSmoothing() || feedback.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            damp[i] = damping.getNextValue();
            gain[i] = feedback.getNextValue();
        }
    }
    else
    {
        std::fill (damp, damp + n, damping.getTargetValue());
        std::fill (gain, gain + n, feedback.getTargetValue());
    }

    for (int i = 0; i < n; ++i)
        in[i] = (left[i] + right[i]) * inputGain;

    combs.process (in, damp, gain, wetL, wetR, n);
    diffusers[0].process (wetL, n);
    diffusers[1].process (wetR, n);

    for (int i = 0; i < n; ++i)
    {
        left[i] = wetL[i] * wetGain;
        right[i] = wetR[i] * wetGain;
    }
}

} // namespace morvanta
