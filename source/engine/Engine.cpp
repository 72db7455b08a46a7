#include "engine/Engine.h"

#include <algorithm>

namespace morvanta
{

void Engine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = std::max (16, maximumBlockSize);
    input.prepare (newSampleRate, maxBlockSize);
    currentSyllable.store (-1);
}

void Engine::renderBlock (float* left, float* right, const float* monoInput, int n,
                          const TransportState& transport) noexcept
{
    constexpr int chunk = 32;

    // Controls move once per chunk of at most 32 samples; the input is analysed at the start of
    // each. The voice itself is not built yet, so the output stays silent.
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);

        if (monoInput != nullptr)
            input.analysis.process (monoInput + start, len);
    }

    juce::ignoreUnused (left, right, transport);
}

void Engine::presetReset() noexcept
{
    // The voices, the held-key stack and the effect tails arrive with the engine; until then there
    // is nothing audible to clear.
}

} // namespace morvanta
