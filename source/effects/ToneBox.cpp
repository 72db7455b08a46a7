#include "effects/ToneBox.h"

#include "effects/DelayRead.h"
#include "effects/MathConstants.h"
#include "effects/Noise.h"
#include "effects/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvanta
{

namespace
{

// The wobble is sin (7 * phase); wrapping at one of its periods keeps the phase small forever.
constexpr float wobbleStep = 0.0002f;
constexpr float wobbleWrap = twoPi / 7.0f;

constexpr int pipeMask = ToneBox::kPipeSize - 1;

struct ModeSettings
{
    float freq1, q1, freq2, q2, highPass, lowPass;
};

constexpr ModeSettings settingsFor (int mode) noexcept
{
    switch (mode)
    {
        case ToneBox::megaphone: return { 1700.0f, 0.9f, 0.0f, 0.0f, 450.0f, 3800.0f };
        case ToneBox::telephone: return { 1100.0f, 0.6f, 0.0f, 0.0f, 320.0f, 3300.0f };
        case ToneBox::radio:     return { 1500.0f, 0.5f, 0.0f, 0.0f, 220.0f, 4800.0f };
        default:                 return { 900.0f, 1.2f, 2600.0f, 3.0f, 150.0f, 6000.0f };
    }
}

} // namespace

void ToneBox::prepare (double newSampleRate, int) noexcept
{
    sampleRate = newSampleRate > 0.0 ? (float) newSampleRate : 44100.0f;

    for (auto& p : pipes)
    {
        std::fill (std::begin (p.buffer), std::end (p.buffer), 0.0f);
        p.write = 0;
        p.lowPass = 0.0f;
    }

    hissEnv[0] = hissEnv[1] = 0.0f;
    hissRelease = std::exp (-1.0f / (0.25f * sampleRate));
    mode = -1;
}

void ToneBox::setMode (int newMode) noexcept
{
    mode = newMode;
    const auto s = settingsFor (newMode);

    for (int ch = 0; ch < 2; ++ch)
    {
        filters[ch].set (s.freq1, s.q1, sampleRate);
        highPass[ch].setCutoff (s.highPass, sampleRate);
        lowPass[ch].setCutoff (s.lowPass, sampleRate);

        if (newMode == pipe)
        {
            filters[2 + ch].set (s.freq2, s.q2, sampleRate);
            pipes[ch].delay = std::clamp (sampleRate / (ch == 0 ? 210.0f : 223.0f), 2.0f, 8188.0f);
            pipes[ch].feedback = 0.865f;
        }
    }
}

void ToneBox::process (float* left, float* right, int numSamples, int newMode, float mix) noexcept
{
    if (newMode == off || ! (mix >= 0.001f))   // NaN counts as off
        return;

    mix = std::min (mix, 1.0f);
    const int m = (newMode >= megaphone && newMode <= radio) ? newMode : pipe;

    if (m != mode)
        setMode (m);

    if (mode == radio)
    {
        processRadio (left, right, numSamples, mix);
        return;
    }

    processChannel (left, numSamples, 0, mix);
    processChannel (right, numSamples, 1, mix);
}

void ToneBox::processRadio (float* left, float* right, int numSamples, float mix) noexcept
{
    // Both channels side by side: they share the wobble and the hiss generator, and sample by
    // sample is the only order in which neither depends on where the blocks end.
    const float dry = 1.0f - mix;
    float* const x[2] { left, right };
    OnePole hp[2] { highPass[0], highPass[1] }, lp[2] { lowPass[0], lowPass[1] };

    for (int i = 0; i < numSamples; ++i)
    {
        wobblePhase += wobbleStep;

        if (wobblePhase >= wobbleWrap)
            wobblePhase -= wobbleWrap;

        const float wobble = 0.85f + 0.15f * std::sin (7.0f * wobblePhase);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float in = x[ch][i];

            // The hiss rides on the signal: full from -40 dBFS up, fading with it, so an
            // instrument left in silence falls silent instead of hissing for ever.
            float& env = hissEnv[ch];
            env = std::max (std::abs (in), env * hissRelease);
            const float hiss = 0.004f * bipolarNoise (noiseState);

            const float h = lp[ch].lowPass (hp[ch].highPass (in));

            const float w = 0.75f * wobble * softClip (1.6f * (0.4f * filters[ch].process (h) + h))
                          + (env >= kHissFull ? hiss : hiss * (env / kHissFull));
            x[ch][i] = in * dry + w * mix;
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        highPass[ch] = hp[ch];
        lowPass[ch] = lp[ch];
    }
}

void ToneBox::processChannel (float* x, int numSamples, int ch, float mix) noexcept
{
    const float dry = 1.0f - mix;
    OnePole hp = highPass[ch], lp = lowPass[ch];
    BandPass& bp1 = filters[ch];

    auto bandLimit = [&] (float in) noexcept { return lp.lowPass (hp.highPass (in)); };

    switch (mode)
    {
        case megaphone:
            for (int i = 0; i < numSamples; ++i)
            {
                const float h = bandLimit (x[i]);
                const float w = 0.55f * softClip (3.0f * (1.5f * bp1.process (h) + h));
                x[i] = x[i] * dry + w * mix;
            }
            break;

        case telephone:
            for (int i = 0; i < numSamples; ++i)
            {
                const float h = bandLimit (x[i]);
                const float w = 0.7f * softClip (1.8f * (0.6f * bp1.process (h) + h));
                x[i] = x[i] * dry + w * mix;
            }
            break;

        default:
        {
            BandPass& bp2 = filters[2 + ch];
            PipeLine& line = pipes[ch];

            for (int i = 0; i < numSamples; ++i)
            {
                const float h = bandLimit (x[i]);
                const float v = 0.8f * bp1.process (h) + h + 0.6f * bp2.process (h);

                float p = (float) line.write - line.delay;

                if (p < 0.0f)
                    p += (float) kPipeSize;

                const float r = readInterpolatedMasked (line.buffer, pipeMask, p);

                line.lowPass += (r - line.lowPass) * 0.45f;
                line.buffer[line.write] = softClip (line.lowPass * line.feedback + v);
                line.write = (line.write + 1) & pipeMask;

                const float w = 0.4f * (v + r);
                x[i] = x[i] * dry + w * mix;
            }
            break;
        }
    }

    highPass[ch] = hp;
    lowPass[ch] = lp;
}

} // namespace morvanta
