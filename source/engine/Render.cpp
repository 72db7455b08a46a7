#include "engine/Engine.h"
#include "engine/FormantChain.h"
#include "engine/Hash.h"
#include "engine/Pitch.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

constexpr float twoPi = 6.2831853071795864f;

} // namespace

void Engine::renderSpan (float* outL, float* outR, const float* in, int start, int end, const Params& p) noexcept
{
    for (int pos = start; pos < end; pos += kChunk)
    {
        const int n = std::min (kChunk, end - pos);
        const float dt = (float) n / sampleRateF;

        if (in != nullptr)
            input.analysis.process (in + pos, n);

        // Pitch.
        noteAge += dt;
        const float a = 4.0f * noteAge;
        const bool fromInput = p.input == 1;
        bool intonation = true;
        float m;

        if (fromInput && heldCount > 0)
        {
            if (p.play != 2)
                targetNote = (float) heldKeys[heldCount - 1] + 12.0f * (float) p.oct;

            m = targetNote;
        }
        else if (fromInput && input.analysis.pitchValid)
        {
            const float f = std::max (input.analysis.detectedHz, 40.0f);
            m = 12.0f * (float) p.oct + 69.0f + 12.0f * std::log2 (f / 440.0f);
            intonation = false;
        }
        else if (fromInput)
        {
            m = glidedNote >= 0.0f ? glidedNote : (float) p.root;
            intonation = false;
        }
        else
        {
            m = targetNote;
        }

        if (intonation && (p.melody == 1 || p.autotune > 0.05f))
            m += (questionFlag ? 2.5f : -1.2f) * std::min (a, 1.0f);

        vibratoPhase += 5.6f * dt;

        if (vibratoPhase >= 1.0f)
            vibratoPhase -= 1.0f;

        const float depth = 0.7f * p.vibrato * std::min (a, 1.0f);
        const float mv = m + depth * std::sin (twoPi * vibratoPhase);
        const float t = mv + p.autotune * (autotuneSnap (mv, p.root, p.scale) - mv);
        const float tau = std::max (p.glide * (1.0f - 0.95f * p.autotune), 0.002f);
        const float from = glidedNote >= 0.0f ? glidedNote : t;
        glidedNote = from + (t - from) * (1.0f - std::exp (-dt / tau));

        // Choir.
        float intervals[4] {};
        const int voices = choirIntervals (p.kor, heldKeys, heldCount, intervals);
        float freqL[4] {}, freqR[4] {}, amps[4] {};
        float ampSum = 0.0f;

        for (int k = 0; k < voices; ++k)
        {
            const float note = glidedNote + intervals[k];
            const float detune = k == 0 ? p.spread / 400.0f : p.spread / 100.0f;
            freqL[k] = 440.0f * std::exp2 ((note - detune - 69.0f) / 12.0f);
            freqR[k] = 440.0f * std::exp2 ((note + detune - 69.0f) / 12.0f);
            amps[k] = k == 0 ? 1.0f : p.kormix;
            ampSum += amps[k];
        }

        if (ampSum > 1.0f)
            for (int k = 0; k < voices; ++k)
                amps[k] /= std::sqrt (ampSum);

        // Formant scale, with the mouth LFO at the host tempo.
        float fr = std::exp2 (p.formant / 12.0f);

        if (p.flfo > 0.001f)
        {
            mouthPhase += (float) (blockBpm / 60.0) * dt / std::max (p.flfoBeats, 0.0625f);

            if (mouthPhase >= 1.0f)
                mouthPhase -= std::floor (mouthPhase);

            fr *= std::exp2 (0.8f * p.flfo * std::sin (twoPi * mouthPhase));
        }

        const float bandwidthScale = 2.0f - 1.6f * p.sharp;

        if (p.route == 1 || in != nullptr)
            renderVocoderChunk (outL + pos, outR + pos, in != nullptr ? in + pos : nullptr, n, p, freqL, freqR,
                                amps, voices, fr, bandwidthScale);
        else if (directVoice.active)
            renderDirectChunk (outL + pos, outR + pos, n, p, freqL, freqR, amps, voices, fr, bandwidthScale);
    }
}

void Engine::renderDirectChunk (float* outL, float* outR, int n, const Params& p,
                                const float (&freqL)[4], const float (&freqR)[4], const float (&amps)[4],
                                int voices, float formantScale, float bandwidthScale) noexcept
{
    directVoice.advance (n, p.frys);

    if (! directVoice.active)
        return;

    const float noiseBandScale = std::clamp (std::sqrt (formantScale), 0.7f, 1.4f);

    FormantChannel left { 0, formantScale, noiseBandScale, bandwidthScale, p.source, freqL, amps, voices,
                          -p.spread, p.breath, p.bright };
    renderFormantChannel (directVoice, left, outL, n);

    FormantChannel right { 1, formantScale * (1.0f + 0.03f * p.width), noiseBandScale, bandwidthScale, p.source,
                           freqR, amps, voices, p.spread, p.breath, p.bright };
    renderFormantChannel (directVoice, right, outR, n);
}

void Engine::renderVocoderChunk (float* outL, float* outR, const float* in, int n, const Params& p,
                                 const float (&freqL)[4], const float (&freqR)[4], const float (&amps)[4],
                                 int voices, float formantScale, float bandwidthScale) noexcept
{
    float M[kChunk] {}, CL[kChunk] {}, CR[kChunk] {};

    if (in != nullptr)
    {
        for (int i = 0; i < n; ++i)
            M[i] = 2.0f * in[i];
    }
    else
    {
        // The text voice speaks the phrase on a plain buzz, unshifted, as the modulator.
        textVoice.advance (n, p.frys);

        if (textVoice.active)
        {
            const float freq[1] { 440.0f * std::exp2 ((glidedNote - 69.0f) / 12.0f) };
            const float amp[1] { 1.0f };
            const FormantChannel chain { 0, 1.0f, 1.0f, bandwidthScale, SourceBank::buzz, freq, amp, 1, 0.0f,
                                         p.breath, p.bright };
            renderFormantChannel (textVoice, chain, M, n);
        }
    }

    const bool carriersRun = in != nullptr ? (input.analysis.inputLevel > 0.005f || p.frys)
                                           : (directVoice.active || textVoice.active || p.frys);

    if (carriersRun)
    {
        vocoder.carriers[0].render (p.source, freqL, amps, voices, -p.spread, CL, n, sampleRateF);
        vocoder.carriers[1].render (p.source, freqR, amps, voices, p.spread, CR, n, sampleRateF);

        for (int i = 0; i < n; ++i)
        {
            const float w = 0.08f * bipolarNoise (vocoder.carrierNoise);
            CL[i] += w;
            CR[i] += w;
        }
    }

    vocoder.updateBank (std::clamp (p.bands, Vocoder::kMinBands, Vocoder::kMaxBands), formantScale, p.sharp);
    vocoder.process (M, CL, CR, outL, outR, n, p, sixteenthIndex);
}

} // namespace morvanta
