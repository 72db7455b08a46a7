#include "processor/InputPath.h"

#include <algorithm>

namespace morvanta
{

void InputPath::prepare (double sampleRate, int maxBlockSize)
{
    monoInput.assign ((size_t) (std::max (64, maxBlockSize) + 64), 0.0f);
    analysis.prepare (sampleRate);
}

const float* InputPath::mix (const float* const* channels, int numBufferChannels, int numInputChannels,
                             int inputMode, int numSamples) noexcept
{
    if (inputMode != 1 || numInputChannels < 1 || numBufferChannels < 1 || monoInput.empty())
        return nullptr;

    const float* in0 = channels[0];
    const float* in1 = numInputChannels >= 2 && numBufferChannels >= 2 ? channels[1] : in0;
    const int n = std::min (numSamples, (int) monoInput.size());

    for (int i = 0; i < n; ++i)
        monoInput[(size_t) i] = (in0[i] + in1[i]) * 0.5f;

    return monoInput.data();
}

} // namespace morvanta
