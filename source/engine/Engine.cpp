#include "engine/Engine.h"

#include <algorithm>

namespace morvanta
{

void Engine::prepare (double newSampleRate, int maximumBlockSize) noexcept
{
    sampleRate = newSampleRate;
    maxBlockSize = std::max (16, maximumBlockSize);
    currentSyllable.store (-1);
}

void Engine::renderBlock (float* left, float* right, int n, const TransportState& transport) noexcept
{
    // The voice is not built yet: the block stays silent.
    juce::ignoreUnused (left, right, n, transport);
}

void Engine::presetReset() noexcept
{
    // The voices, the held-key stack and the effect tails arrive with the engine; until then there
    // is nothing audible to clear.
}

} // namespace morvanta
