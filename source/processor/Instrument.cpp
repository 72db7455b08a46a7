#include "processor/Instrument.h"

#include <algorithm>

namespace morvanta
{

Instrument::Instrument()
{
    prepare (48000.0, 16);
}

void Instrument::prepare (double sampleRate, int maxBlockSize)
{
    voice.prepare (sampleRate);
    clock.reset();
    inputPath.prepare (maxBlockSize);
    chain.prepare (sampleRate, maxBlockSize);
}

void Instrument::presetReset() noexcept
{
    voice.presetReset();
    clock.stop();
    chain.clearTails();
}

float Instrument::render (const float* const* inputs, int numInputs, float* left, float* right, int n,
                          const juce::MidiBuffer& midi, const Params& p, const TransportState& transport) noexcept
{
    const float* mono = inputs != nullptr ? inputPath.mix (inputs, numInputs, p.input, n) : nullptr;

    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);

    clock.run (voice, left, right, mono, n, midi, p, transport);
    return chain.process (left, right, n, p, voice.getTempo());
}

} // namespace morvanta
