#include "effects/DcBlocker.h"

#include <algorithm>

namespace morvanta
{

void DcBlocker::process (float* left, float* right, int numSamples) noexcept
{
    const int n = numSamples;
    const float a = coeff;
    const float b = 1.0f - a;

    // Silence through a settled blocker stays silence: nothing to compute.
    const auto settled = [n] (const float* x, float s)
    {
        return s == 0.0f && std::all_of (x, x + n, [] (float v) { return v == 0.0f; });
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
