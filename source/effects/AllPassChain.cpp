#include "effects/AllPassChain.h"

#include "effects/CpuDispatch.h"

#include <algorithm>
#include <iterator>

namespace morvanta
{

namespace
{

void runStage (float* __restrict line, float* __restrict x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float delayed = line[i];
        line[i] = x[i] + delayed * 0.5f;
        x[i] = delayed - x[i];
    }
}

// Called from this file only (a clone called from elsewhere is not bound everywhere).
MORVANTA_VECTOR_CLONES
void runStages (float* lines, const int* start, const int* length, const int* position, float* samples,
                int n) noexcept
{
    for (int s = 0; s < AllPassChain::kStages; ++s)
    {
        float* const line = lines + start[s];
        const int first = std::min (n, length[s] - position[s]);
        runStage (line + position[s], samples, first);
        runStage (line, samples + first, n - first);
    }
}

} // namespace

void AllPassChain::prepare (const int (&lengths)[kStages], int maxBlockSize)
{
    int total = 0;

    for (int s = 0; s < kStages; ++s)
    {
        length[s] = std::max ({ 1, maxBlockSize, lengths[s] });
        start[s] = total;
        total += length[s];
    }

    lines.assign ((size_t) total, 0.0f);
    reset();
}

void AllPassChain::reset() noexcept
{
    std::fill (lines.begin(), lines.end(), 0.0f);
    std::fill (std::begin (position), std::end (position), 0);
}

void AllPassChain::process (float* samples, int numSamples) noexcept
{
    runStages (lines.data(), start, length, position, samples, numSamples);

    for (int s = 0; s < kStages; ++s)
        position[s] = (position[s] + numSamples) % length[s];
}

} // namespace morvanta
