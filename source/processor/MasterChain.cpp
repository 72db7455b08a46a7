#include "processor/MasterChain.h"

#include "effects/Drive.h"
#include "effects/StereoWidth.h"

namespace morvanta
{
namespace
{

inline bool on (float level) noexcept { return level > 0.001f; }

} // namespace

void MasterChain::prepare (double sampleRate, int maxBlockSize)
{
    ring.prepare (sampleRate);
    crusher.prepare();
    toneBox.prepare (sampleRate, maxBlockSize);
    grains.prepare (sampleRate);
    dcBlocker.prepare (sampleRate);
    echo.prepare (sampleRate);
    plate.prepare (sampleRate);
    reverb.prepare (sampleRate, maxBlockSize);
    limiter.prepare (sampleRate, maxBlockSize);
    reduction = 0.0f;
}

void MasterChain::clearTails() noexcept
{
    echo.clearTails();
    reverb.clearTails();
    grains.clearTails();
}

float MasterChain::process (float* l, float* r, int n, const Params& p, double bpm) noexcept
{
    if (n <= 0)
    {
        reduction = 0.0f;
        return 0.0f;
    }

    if (on (p.drive))
        Drive::process (l, r, n, p.drive);

    if (on (p.ring))
        ring.process (l, r, n, p.ring, p.ringhz);

    if (on (p.crush))
        crusher.process (l, r, n, p.crush);

    toneBox.process (l, r, n, p.tone, p.tonemix);

    // Skips itself, a block later than the others: see Grains.
    grains.process (l, r, n, p.korn);

    dcBlocker.process (l, r, n);

    if (on (p.ekomix))
        echo.process (l, r, n, p.ekomix, p.ekofb, (float) (60.0 / bpm) * p.ekoBeats);

    if (on (p.rummix) || on (p.shimmer))
    {
        if (on (p.plat))
            plate.process (l, r, n, p.plat);

        reverb.process (l, r, n, p.rummix, p.rumsize, p.shimmer);
    }

    if (on (p.width))
        StereoWidth::process (l, r, n, p.width);

    reduction = limiter.process (l, r, n, p.volGain);
    return reduction;
}

} // namespace morvanta
