#include "engine/Engine.h"

#include <algorithm>

namespace morvanta
{

Engine::Engine() noexcept
{
    directVoice.reset (sampleRateF);
    textVoice.reset (sampleRateF);
}

void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sampleRateF = (float) newSampleRate;
    analysis.prepare (newSampleRate);
    vocoder.prepare (sampleRateF);

    directVoice.reset (sampleRateF);
    textVoice.reset (sampleRateF);
    glidedNote = -1.0f;
    pitchWheel = 0.0f;
    modWheel = 0.0f;
    bendNow = 0.0f;
    chunk.done = 0;

    sixteenths += (double) samplesAtTempo * sixteenthsPerSample;
    samplesAtTempo = 0;
    sixteenthsPerSample = blockBpm / 60.0 * 4.0 / sampleRate;

    clearKeys();
    currentSyllable.store (-1);
}

void Engine::setTempo (double bpm) noexcept
{
    blockBpm = bpm;
    const double rate = bpm / 60.0 * 4.0 / sampleRate;

    if (rate != sixteenthsPerSample)
    {
        sixteenths += (double) samplesAtTempo * sixteenthsPerSample;
        samplesAtTempo = 0;
        sixteenthsPerSample = rate;
    }
}

void Engine::presetReset() noexcept
{
    cutChunk();
    stopVoices();
    clearKeys();
}

void Engine::releaseVoices() noexcept
{
    directVoice.release();
    textVoice.release();
}

void Engine::stopVoices() noexcept
{
    directVoice.stop();
    textVoice.stop();
}

void Engine::pressKey (int key) noexcept
{
    for (int i = 0; i < heldCount; ++i)
    {
        if (heldKeys[i] == key)
        {
            // Already held: it becomes the most recent.
            std::rotate (heldKeys + i, heldKeys + i + 1, heldKeys + heldCount);
            return;
        }
    }

    if (heldCount < kMaxHeldKeys)
        heldKeys[heldCount++] = key;
}

bool Engine::releaseKey (int key) noexcept
{
    for (int i = 0; i < heldCount; ++i)
    {
        if (heldKeys[i] == key)
        {
            std::copy (heldKeys + i + 1, heldKeys + heldCount, heldKeys + i);
            heldKeys[--heldCount] = -1;
            return true;
        }
    }

    return false;
}

void Engine::clearKeys() noexcept
{
    std::fill (std::begin (heldKeys), std::end (heldKeys), -1);
    heldCount = 0;
}

} // namespace morvanta
