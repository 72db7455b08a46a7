#include "effects/BandPass.h"

#include "effects/MathConstants.h"

#include <cmath>

namespace morvanta
{

void BandPass::set (float freq, float q, float sampleRate) noexcept
{
    double w;

    if (! (freq >= 30.0f))   // NaN too: a garbage centre must not poison the state
        w = twoPiDouble * 30.0;
    else if (freq > 0.45f * sampleRate)
        w = twoPiDouble * 0.45 * sampleRate;
    else
        w = twoPiDouble * freq;

    const double d = ! (q >= 0.3f) ? 0.6 : (q > 40.0f ? 80.0 : 2.0 * q);
    const double s = std::sin (w / sampleRate);
    const double c = std::cos (w / sampleRate);
    const double alpha = s / d;
    const double a0 = 1.0 + alpha;

    b0 = (float) (alpha / a0);
    b2 = -b0;
    a1 = (float) (-2.0 * c / a0);
    a2 = (float) ((1.0 - alpha) / a0);
}

} // namespace morvanta
