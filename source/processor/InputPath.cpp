#include "processor/InputPath.h"

#include "params/Params.h"

#include <algorithm>

namespace morvanta
{

void InputPath::prepare (int maxBlockSize)
{
    monoInput.assign ((size_t) std::max (1, maxBlockSize), 0.0f);
}

const float* InputPath::mix (const float* const* channels, int numChannels, int inputMode, int numSamples) noexcept
{
    if (inputMode != input::mikSpar || numChannels < 1 || monoInput.empty())
        return nullptr;

    const float* in0 = channels[0];
    const float* in1 = numChannels >= 2 ? channels[1] : in0;
    const int n = std::min (numSamples, (int) monoInput.size());

    for (int i = 0; i < n; ++i)
        monoInput[(size_t) i] = (in0[i] + in1[i]) * 0.5f;

    return monoInput.data();
}

} // namespace morvanta
