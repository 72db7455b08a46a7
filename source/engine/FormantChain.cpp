#include "engine/FormantChain.h"

#include "effects/MathConstants.h"
#include "effects/Noise.h"
#include "effects/OnePole.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

void tune (Resonator& r, float freq, float bandwidth, float sr) noexcept
{
    const float centre = std::clamp (freq, 60.0f, 0.45f * sr);
    const float width = std::clamp (bandwidth, 20.0f, 0.3f * sr);
    r.C = -std::exp (-twoPi * width / sr);
    r.B = 2.0f * std::exp (-pi * width / sr) * std::cos (twoPi * centre / sr);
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
    const float formant = c.formantScale, bandwidth = c.bandwidthScale;
    Resonator* res = voice.formants[c.channel];

    tune (res[0], cur.f1 * formant, cur.bw1 * bandwidth, sr);
    tune (res[1], cur.f2 * formant, cur.bw2 * bandwidth, sr);
    tune (res[2], cur.f3 * formant, cur.bw3 * bandwidth, sr);
    tune (res[3], 3500.0f * formant, 250.0f * bandwidth, sr);
    tune (res[4], 4500.0f * formant, 300.0f * bandwidth, sr);

    BandPass& band = voice.noiseFilters[c.channel];
    const float q = std::max (cur.noiseHz / std::max (cur.noiseBw, 100.0f), 0.6f);
    band.set (cur.noiseHz * c.noiseBandScale, q, sr);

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
    OnePole tilt { voice.tilt[c.channel], OnePole::coefficientFor (1800.0f, sr) };

    // Filter state in locals for the chunk: out may alias any float the voice holds, which would
    // otherwise send every recurrence through memory.
    Resonator r0 = res[0], r1 = res[1], r2 = res[2], r3 = res[3], r4 = res[4];
    static_assert (SpeechVoice::kFormants == 5);
    BandPass noiseBand = band;

    const auto resonate = [] (Resonator& r, float x)
    {
        const float o = r.A * x + r.B * r.y1 + r.C * r.y2;
        r.y2 = r.y1;
        r.y1 = o;
        return o;
    };

    for (int i = 0; i < n; ++i)
    {
        float y = voicedGain * src[i] + noiseGain * noise[i];
        y = resonate (r4, resonate (r3, resonate (r2, resonate (r1, resonate (r0, y)))));

        const float f = noiseBand.process (noise[i]) * fricationGain;
        const float s = f + 0.16f * y;
        const float lp = tilt.lowPass (s);
        out[i] += ((s - lp) * tiltGain + lp) * gate;
    }

    res[0] = r0;
    res[1] = r1;
    res[2] = r2;
    res[3] = r3;
    res[4] = r4;
    band = noiseBand;
    voice.tilt[c.channel] = tilt.state;
}

} // namespace morvanta
