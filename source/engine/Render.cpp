#include "engine/Engine.h"

#include "effects/MathConstants.h"
#include "effects/Noise.h"
#include "engine/FormantChain.h"
#include "engine/Pitch.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
void Engine::renderSpan (float* outL, float* outR, const float* in, int start, int end, const Params& p) noexcept
{
    for (int pos = start; pos < end;)
    {
        if (chunk.done == 0)
            beginChunk (in != nullptr, p);

        const int n = std::min (kChunk - chunk.done, end - pos);

        if (chunk.path == Chunk::direct)
            renderDirect (outL + pos, outR + pos, n);
        else if (chunk.path == Chunk::vocoder)
            renderVocoder (outL + pos, outR + pos, in != nullptr ? in + pos : nullptr, n);

        // Only samples already heard reach the analysis: a chunk's controls must not wait for
        // input that a later block brings.
        if (in != nullptr)
            analysis.process (in + pos, n);

        samplesAtTempo += n;
        chunk.done = chunk.done + n < kChunk ? chunk.done + n : 0;
        pos += n;
    }
}

void Engine::cutChunk() noexcept
{
    if (chunk.done == 0)
        return;

    const int n = chunk.done;
    chunk.done = 0;

    noteAge = chunk.noteAge;
    vibratoPhase = chunk.vibratoPhase;
    mouthPhase = chunk.mouthPhase;
    glidedNote = chunk.glidedNote;
    targetNote = chunk.targetNote;
    bendNow = chunk.bendNow;
    controlStep (n);

    SpeechVoice* voice = chunk.path == Chunk::direct ? &directVoice
                       : chunk.path == Chunk::vocoder && ! chunk.fromInput ? &textVoice
                                                                            : nullptr;

    if (voice != nullptr)
    {
        voice->restore (chunk.voiceBefore);
        voice->advance (n, chunk.params.frys);
    }
}

void Engine::beginChunk (bool hasInput, const Params& p) noexcept
{
    Chunk& c = chunk;
    c.params = p;
    c.bpm = blockBpm;
    c.pitchValid = analysis.pitchValid;
    c.detectedHz = analysis.detectedHz;
    c.noteAge = noteAge;
    c.vibratoPhase = vibratoPhase;
    c.mouthPhase = mouthPhase;
    c.glidedNote = glidedNote;
    c.targetNote = targetNote;
    c.bendNow = bendNow;
    c.pitchWheel = pitchWheel;
    c.modWheel = modWheel;
    c.fromInput = hasInput;

    controlStep (kChunk);
    sixteenthIndex = (int) std::fmod (sixteenths + (double) samplesAtTempo * sixteenthsPerSample, 1.0e9);

    if (p.route == route::vocoder || hasInput)
    {
        c.path = Chunk::vocoder;

        if (! hasInput)
        {
            // The text voice speaks the phrase on a plain buzz, unshifted, as the modulator.
            c.voiceBefore = textVoice.progress();
            textVoice.advance (kChunk, p.frys);
            c.textHz = 440.0f * std::exp2 ((c.soundingNote - 69.0f) / 12.0f);

            if (textVoice.active)
                drawVoiceNoise (textVoice, c.noise[0], kChunk);
        }

        c.carriersRun = hasInput ? (analysis.inputLevel > 0.005f || p.frys)
                                 : (directVoice.active || textVoice.active || p.frys);

        c.sixteenthIndex = sixteenthIndex;
        vocoder.updateBank (std::clamp (p.bands, Vocoder::kMinBands, Vocoder::kMaxBands), c.formantScale, p.sharp);
    }
    else if (directVoice.active)
    {
        c.path = Chunk::direct;
        c.voiceBefore = directVoice.progress();
        directVoice.advance (kChunk, p.frys);

        if (directVoice.active)
        {
            drawVoiceNoise (directVoice, c.noise[0], kChunk);
            drawVoiceNoise (directVoice, c.noise[1], kChunk);
        }
    }
    else
    {
        c.path = Chunk::silent;
    }
}

void Engine::controlStep (int n) noexcept
{
    Chunk& c = chunk;
    const Params& p = c.params;
    const float dt = (float) n / sampleRateF;

    // Pitch.
    noteAge += dt;
    const float a = 4.0f * noteAge;
    const bool fromInput = p.input == input::mikSpar;
    bool intonation = true;
    float m;

    if (fromInput && heldCount > 0)
    {
        if (p.play != play::tangent)
            targetNote = (float) heldKeys[heldCount - 1] + 12.0f * (float) p.oct;

        m = targetNote;
    }
    else if (fromInput && c.pitchValid)
    {
        const float f = std::max (c.detectedHz, 40.0f);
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

    if (intonation && (p.melody == melody::prat || p.autotune > 0.05f))
        m += (questionFlag ? 2.5f : -1.2f) * std::min (a, 1.0f);

    vibratoPhase += 5.6f * dt;

    if (vibratoPhase >= 1.0f)
        vibratoPhase -= 1.0f;

    // The mod wheel takes the vibrato from VIBRATO towards full depth.
    const float vibratoAmount = p.vibrato + (1.0f - p.vibrato) * c.modWheel;
    const float depth = 0.7f * vibratoAmount * std::min (a, 1.0f);
    const float mv = m + depth * std::sin (twoPi * vibratoPhase);
    const float t = mv + p.autotune * (autotuneSnap (mv, p.root, p.scale) - mv);
    const float tau = std::max (p.glide * (1.0f - 0.95f * p.autotune), 0.002f);
    const float from = glidedNote >= 0.0f ? glidedNote : t;
    glidedNote = from + (t - from) * (1.0f - std::exp (-dt / tau));

    // The bend acts on the sounding pitch after autotune and glide, so neither snaps nor slows
    // it; its own short smoothing turns a wheel's coarse steps (and a host's one message per
    // block) into a glide without zipper noise.
    const float bendTarget = c.pitchWheel * (float) std::clamp (p.bendRange, 0, 24);

    if (bendNow != bendTarget)
    {
        constexpr float bendSeconds = 0.01f;
        bendNow += (bendTarget - bendNow) * (1.0f - std::exp (-dt / bendSeconds));

        if (std::abs (bendTarget - bendNow) < 1.0e-4f)
            bendNow = bendTarget;
    }

    c.soundingNote = glidedNote + bendNow;

    // Choir.
    float intervals[4] {};
    c.voices = choirIntervals (p.kor, heldKeys, heldCount, intervals);
    float ampSum = 0.0f;

    for (int k = 0; k < c.voices; ++k)
    {
        const float note = c.soundingNote + intervals[k];
        const float detune = k == 0 ? p.spread / 400.0f : p.spread / 100.0f;
        c.freqL[k] = 440.0f * std::exp2 ((note - detune - 69.0f) / 12.0f);
        c.freqR[k] = 440.0f * std::exp2 ((note + detune - 69.0f) / 12.0f);
        c.amps[k] = k == 0 ? 1.0f : p.kormix;
        ampSum += c.amps[k];
    }

    if (ampSum > 1.0f)
        for (int k = 0; k < c.voices; ++k)
            c.amps[k] /= std::sqrt (ampSum);

    // Formant scale, with the mouth LFO at the host tempo.
    float fr = std::exp2 (p.formant / 12.0f);

    if (p.flfo > 0.001f)
    {
        mouthPhase += (float) (c.bpm / 60.0) * dt / std::max (p.flfoBeats, 0.0625f);

        if (mouthPhase >= 1.0f)
            mouthPhase -= std::floor (mouthPhase);

        fr *= std::exp2 (0.8f * p.flfo * std::sin (twoPi * mouthPhase));
    }

    c.formantScale = fr;
    c.bandwidthScale = 2.0f - 1.6f * p.sharp;
}

void Engine::renderDirect (float* outL, float* outR, int n) noexcept
{
    if (! directVoice.active)
        return;

    const Chunk& c = chunk;
    const Params& p = c.params;
    const float noiseBandScale = std::clamp (std::sqrt (c.formantScale), 0.7f, 1.4f);

    FormantChannel left { 0, c.formantScale, noiseBandScale, c.bandwidthScale, p.source, c.freqL, c.amps, c.voices,
                          -p.spread, p.breath, p.bright };
    FormantChannel right { 1, c.formantScale * (1.0f + 0.03f * p.width), noiseBandScale, c.bandwidthScale, p.source,
                           c.freqR, c.amps, c.voices, p.spread, p.breath, p.bright };
    renderFormantPair (directVoice, left, right, c.noise[0] + c.done, c.noise[1] + c.done, outL, outR, n);
}

void Engine::renderVocoder (float* outL, float* outR, const float* in, int n) noexcept
{
    const Chunk& c = chunk;
    const Params& p = c.params;
    float modulator[kChunk] {}, carrierL[kChunk] {}, carrierR[kChunk] {};

    if (c.fromInput)
    {
        if (in != nullptr)
            for (int i = 0; i < n; ++i)
                modulator[i] = 2.0f * in[i];
    }
    else if (textVoice.active)
    {
        const float freq[1] { c.textHz };
        const float amp[1] { 1.0f };
        const FormantChannel chain { 0, 1.0f, 1.0f, c.bandwidthScale, SourceBank::buzz, freq, amp, 1, 0.0f,
                                     p.breath, p.bright };
        renderFormantChannel (textVoice, chain, c.noise[0] + c.done, modulator, n);
    }

    if (c.carriersRun)
        vocoder.renderCarriers (p.source, c.freqL, c.freqR, c.amps, c.voices, p.spread, carrierL, carrierR, n);

    vocoder.process (modulator, carrierL, carrierR, outL, outR, n, p, c.sixteenthIndex);
}

} // namespace morvanta
