#include "engine/FormantChain.h"

#include "engine/Hash.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

constexpr float twoPi = 6.2831853071795864f;
constexpr float pi = 3.1415926535897932f;

void tune (Resonator& r, float freq, float bandwidth, float sr) noexcept
{
    const float F = std::clamp (freq, 60.0f, 0.45f * sr);
    const float W = std::clamp (bandwidth, 20.0f, 0.3f * sr);
    r.C = -std::exp (-twoPi * W / sr);
    r.B = 2.0f * std::exp (-pi * W / sr) * std::cos (twoPi * F / sr);
    r.A = 1.0f - r.B - r.C;
}

} // namespace

void drawVoiceNoise (SpeechVoice& voice, float* noise, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        noise[i] = bipolarNoise (voice.noiseState);
}

void renderFormantChannel (SpeechVoice& voice, const FormantChannel& c, const float* noise, float* out, int n) noexcept
{
    constexpr int maxChunk = 32;
    n = std::min (n, maxChunk);

    const float sr = voice.sampleRate;
    const VoiceTargets& cur = voice.current;
    const float O = c.formantScale, b = c.bandwidthScale;
    Resonator* res = voice.formants[c.channel];

    tune (res[0], cur.f1 * O, cur.bw1 * b, sr);
    tune (res[1], cur.f2 * O, cur.bw2 * b, sr);
    tune (res[2], cur.f3 * O, cur.bw3 * b, sr);
    tune (res[3], 3500.0f * O, 250.0f * b, sr);
    tune (res[4], 4500.0f * O, 300.0f * b, sr);

    BandPass& band = voice.noiseFilters[c.channel];
    const float q = std::max (cur.noiseHz / std::max (cur.noiseBw, 100.0f), 0.6f);
    band.set (cur.noiseHz * c.noiseBandScale, q, sr);

    const float tiltCoeff = std::exp (-twoPi * 1800.0f / sr);
    const float tiltGain = 0.35f + 1.6f * c.bright;

    float src[maxChunk] {};

    if (cur.voice > 0.001f)
        voice.sources[c.channel].render (c.sourceType, c.freqs, c.amps, c.voices, c.spreadCents, src, n, sr);

    const float beta = c.breath;
    const float v = cur.voice, z = cur.noise, h = cur.aspiration;
    const float voicedGain = v * (1.0f - 0.6f * beta);
    const float noiseGain = h + 1.1f * beta * v;
    const float fricationGain = z * 0.9f * (1.0f - 0.45f * beta);
    const float gate = voice.gate;
    float lp = voice.tilt[c.channel];

    for (int i = 0; i < n; ++i)
    {
        float y = voicedGain * src[i] + noiseGain * noise[i];

        for (int k = 0; k < SpeechVoice::kFormants; ++k)
        {
            Resonator& r = res[k];
            const float o = r.A * y + r.B * r.y1 + r.C * r.y2;
            r.y2 = r.y1;
            r.y1 = o;
            y = o;
        }

        const float f = band.process (noise[i]) * fricationGain;
        const float s = f + 0.16f * y;
        lp = s + (lp - s) * tiltCoeff;
        out[i] += ((s - lp) * tiltGain + lp) * gate;
    }

    voice.tilt[c.channel] = lp;
}

} // namespace morvanta
