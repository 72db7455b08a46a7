#include "engine/FormantChain.h"

#include "effects/MathConstants.h"
#include "effects/Noise.h"
#include "effects/OnePole.h"
#include "effects/VectorLanes.h"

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

    if (centre == r.centre && width == r.width && sr == r.rate)
        return;

    r.centre = centre;
    r.width = width;
    r.rate = sr;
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

namespace
{

constexpr int maxChunk = 32;

// One channel's chunk set-up: the resonators and noise band tuned, the source rendered into src,
// the gains that mix them.
struct ChannelMix
{
    float voicedGain, noiseGain, fricationGain, tiltGain, tiltCoeff;
};

ChannelMix setUpChannel (SpeechVoice& voice, const FormantChannel& c, float* src, int n) noexcept
{
    const float sr = voice.sampleRate;
    const VoiceTargets& cur = voice.current;
    const float formant = c.formantScale, bandwidth = c.bandwidthScale;
    Resonator* res = voice.formants[c.channel];

    tune (res[0], cur.f1 * formant, cur.bw1 * bandwidth, sr);
    tune (res[1], cur.f2 * formant, cur.bw2 * bandwidth, sr);
    tune (res[2], cur.f3 * formant, cur.bw3 * bandwidth, sr);
    tune (res[3], 3500.0f * formant, 250.0f * bandwidth, sr);
    tune (res[4], 4500.0f * formant, 300.0f * bandwidth, sr);

    const float q = std::max (cur.noiseHz / std::max (cur.noiseBw, 100.0f), 0.6f);
    voice.noiseFilters[c.channel].set (cur.noiseHz * c.noiseBandScale, q, sr);

    if (cur.voice > 0.001f)
        voice.sources[c.channel].render (c.sourceType, c.freqs, c.amps, c.voices, c.spreadCents, src, n, sr);

    const float beta = c.breath;
    const float v = cur.voice, z = cur.noise, h = cur.aspiration;
    return { v * (1.0f - 0.6f * beta), h + 1.1f * beta * v, z * 0.9f * (1.0f - 0.45f * beta),
             0.35f + 1.6f * c.bright, OnePole::coefficientFor (1800.0f, sr) };
}

} // namespace

void renderFormantChannel (SpeechVoice& voice, const FormantChannel& c, const float* noise, float* out, int n) noexcept
{
    n = std::min (n, maxChunk);
    float src[maxChunk] {};
    const ChannelMix m = setUpChannel (voice, c, src, n);
    const float gate = voice.gate;
    OnePole tilt { voice.tilt[c.channel], m.tiltCoeff };

    // Filter state in locals for the chunk: out may alias any float the voice holds, which would
    // otherwise send every recurrence through memory.
    Resonator* res = voice.formants[c.channel];
    Resonator r0 = res[0], r1 = res[1], r2 = res[2], r3 = res[3], r4 = res[4];
    static_assert (SpeechVoice::kFormants == 5);
    BandPass& band = voice.noiseFilters[c.channel];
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
        float y = m.voicedGain * src[i] + m.noiseGain * noise[i];
        y = resonate (r4, resonate (r3, resonate (r2, resonate (r1, resonate (r0, y)))));

        const float f = noiseBand.process (noise[i]) * m.fricationGain;
        const float s = f + 0.16f * y;
        const float lp = tilt.lowPass (s);
        out[i] += ((s - lp) * m.tiltGain + lp) * gate;
    }

    res[0] = r0;
    res[1] = r1;
    res[2] = r2;
    res[3] = r3;
    res[4] = r4;
    band = noiseBand;
    voice.tilt[c.channel] = tilt.state;
}

void renderFormantPair (SpeechVoice& voice, const FormantChannel& left, const FormantChannel& right,
                        const float* noiseL, const float* noiseR, float* outL, float* outR, int n) noexcept
{
    // Lane 0 is the left channel, lane 1 the right: each lane does exactly the one channel's
    // arithmetic, so the pair sounds as the two channels rendered one after the other.

    n = std::min (n, maxChunk);
    float srcL[maxChunk] {}, srcR[maxChunk] {};
    const ChannelMix ml = setUpChannel (voice, left, srcL, n);
    const ChannelMix mr = setUpChannel (voice, right, srcR, n);

    const Floats2 voicedGain { ml.voicedGain, mr.voicedGain }, noiseGain { ml.noiseGain, mr.noiseGain };
    const Floats2 fricationGain { ml.fricationGain, mr.fricationGain }, tiltGain { ml.tiltGain, mr.tiltGain };
    const Floats2 tiltCoeff { ml.tiltCoeff, mr.tiltCoeff };
    const float gate = voice.gate;
    const int cl = left.channel, cr = right.channel;
    Floats2 tilt { voice.tilt[cl], voice.tilt[cr] };

    Floats2 A[SpeechVoice::kFormants], B[SpeechVoice::kFormants], C[SpeechVoice::kFormants];
    Floats2 y1[SpeechVoice::kFormants], y2[SpeechVoice::kFormants];

    for (int k = 0; k < SpeechVoice::kFormants; ++k)
    {
        const Resonator& l = voice.formants[cl][k];
        const Resonator& r = voice.formants[cr][k];
        A[k] = Floats2 { l.A, r.A };
        B[k] = Floats2 { l.B, r.B };
        C[k] = Floats2 { l.C, r.C };
        y1[k] = Floats2 { l.y1, r.y1 };
        y2[k] = Floats2 { l.y2, r.y2 };
    }

    const BandPass& bl = voice.noiseFilters[cl];
    const BandPass& br = voice.noiseFilters[cr];
    const Floats2 b0 { bl.b0, br.b0 }, b2 { bl.b2, br.b2 }, a1 { bl.a1, br.a1 }, a2 { bl.a2, br.a2 };
    Floats2 s1 { bl.s1, br.s1 }, s2 { bl.s2, br.s2 };

    Floats2 src[maxChunk], noise[maxChunk], out[maxChunk];

    for (int i = 0; i < n; ++i)
    {
        src[i] = Floats2 { srcL[i], srcR[i] };
        noise[i] = Floats2 { noiseL[i], noiseR[i] };
    }

    for (int i = 0; i < n; ++i)
    {
        Floats2 y = voicedGain * src[i] + noiseGain * noise[i];

        for (int k = 0; k < SpeechVoice::kFormants; ++k)
        {
            const Floats2 o = A[k] * y + B[k] * y1[k] + C[k] * y2[k];
            y2[k] = y1[k];
            y1[k] = o;
            y = o;
        }

        const Floats2 x = noise[i];
        const Floats2 band = b0 * x + s1;
        s1 = s2 - a1 * band;
        s2 = b2 * x - a2 * band;

        const Floats2 f = band * fricationGain;
        const Floats2 s = f + 0.16f * y;
        tilt = s + (tilt - s) * tiltCoeff;
        out[i] = ((s - tilt) * tiltGain + tilt) * gate;
    }

    for (int i = 0; i < n; ++i)
    {
        outL[i] += out[i][0];
        outR[i] += out[i][1];
    }

    for (int k = 0; k < SpeechVoice::kFormants; ++k)
    {
        voice.formants[cl][k].y1 = y1[k][0];
        voice.formants[cr][k].y1 = y1[k][1];
        voice.formants[cl][k].y2 = y2[k][0];
        voice.formants[cr][k].y2 = y2[k][1];
    }

    voice.noiseFilters[cl].s1 = s1[0];
    voice.noiseFilters[cr].s1 = s1[1];
    voice.noiseFilters[cl].s2 = s2[0];
    voice.noiseFilters[cr].s2 = s2[1];
    voice.tilt[cl] = tilt[0];
    voice.tilt[cr] = tilt[1];
}

} // namespace morvanta
