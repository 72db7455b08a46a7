#include "effects/DcBlocker.h"

#include <cstdint>
#include <cstring>

namespace morvanta
{

void DcBlocker::process (float* left, float* right, int numSamples) noexcept
{
    const int n = numSamples;
    const float a = coeff;
    const float b = 1.0f - a;

    // Silence through a settled blocker stays silence: nothing to compute.
    // The scan ORs the bit patterns without a sign, so that it vectorises: zero only for zeros.
    const auto settled = [n] (const float* x, float s)
    {
        if (s != 0.0f || (n > 0 && x[0] != 0.0f))
            return false;

        std::uint32_t any = 0;

        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, x + i, sizeof bits);
            any |= bits & 0x7fffffffu;
        }

        return any == 0;
    };

    const bool skipL = settled (left, state[0]), skipR = settled (right, state[1]);
    float sl = state[0], sr = state[1];

    // Each channel's recurrence is serial; running the two side by side lets them overlap.
    if (! skipL && ! skipR)
    {
        for (int i = 0; i < n; ++i)
        {
            sl = a * sl + b * left[i];
            sr = a * sr + b * right[i];
            left[i] -= sl;
            right[i] -= sr;
        }
    }
    else if (! skipL || ! skipR)
    {
        float* x = skipL ? right : left;
        float& s = skipL ? sr : sl;

        for (int i = 0; i < n; ++i)
        {
            s = a * s + b * x[i];
            x[i] -= s;
        }
    }

    state[0] = sl;
    state[1] = sr;
}

} // namespace morvanta
