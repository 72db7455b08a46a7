#include "effects/BandPassBank.h"

#include "effects/CpuDispatch.h"
#include "effects/MathConstants.h"

namespace morvanta
{

namespace
{

// The angle is at most 0.9 pi, so it is reduced by whole quarter turns j = 0, 1 or 2 (nearest) to
// [-pi/4, pi/4], where the classic fdlibm kernels are within an ulp of the true sine and cosine.
MORVANTA_VECTOR_CLONES
void setBandPassesKernel (const float* __restrict freqs, float q, float sampleRate, float* __restrict b0,
                          float* __restrict a1, float* __restrict a2, int count) noexcept
{
    constexpr double pio2Hi = 1.57079632673412561417e+00;    // pi/2 to 33 bits: j * pio2Hi is exact
    constexpr double pio2Lo = 6.07710050650619224932e-11;    // pi/2 - pio2Hi
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double roundingShift = 6755399441055744.0;      // 1.5 * 2^52: adding it rounds to whole

    constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                     s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                     s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
    constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                     c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                     c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;

    const double rate = sampleRate;
    const double top = twoPiDouble * 0.45 * rate;
    const double bottom = twoPiDouble * 30.0;
    const double topLimit = twoPiDouble * (double) (0.45f * sampleRate);
    const double d = ! (q >= 0.3f) ? 0.6 : (q > 40.0f ? 80.0 : 2.0 * q);

    for (int i = 0; i < count; ++i)
    {
        // Compared after scaling, which keeps the order of floats, so nothing is left to branch.
        const double wf = twoPiDouble * (double) freqs[i];
        const double w = wf >= bottom ? (wf > topLimit ? top : wf) : bottom;   // NaN too
        const double x = w / rate;

        const double j = (x * twoOverPi + roundingShift) - roundingShift;
        const double r = (x - j * pio2Hi) - j * pio2Lo;

        const double z = r * r;
        const double zz = z * z;
        const double sr = r + z * r * (s1 + z * (s2 + z * (s3 + z * s4) + z * zz * (s5 + z * s6)));
        const double cp = z * (c1 + z * (c2 + z * c3)) + zz * zz * (c4 + z * (c5 + z * c6));
        const double hz = 0.5 * z;
        const double one = 1.0 - hz;
        const double cr = one + (((1.0 - one) - hz) + z * cp);

        const double s = j == 0.0 ? sr : (j == 1.0 ? cr : -sr);
        const double c = j == 0.0 ? cr : (j == 1.0 ? -sr : -cr);

        const double alpha = s / d;
        const double a0 = 1.0 + alpha;
        b0[i] = (float) (alpha / a0);
        a1[i] = (float) (-2.0 * c / a0);
        a2[i] = (float) ((1.0 - alpha) / a0);
    }
}

} // namespace

// A plain function in front of the clones: they can only be called from this file.
void setBandPasses (const float* freqs, float q, float sampleRate, float* b0, float* a1, float* a2,
                    int count) noexcept
{
    setBandPassesKernel (freqs, q, sampleRate, b0, a1, a2, count);
}

} // namespace morvanta
