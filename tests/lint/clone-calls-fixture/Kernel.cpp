#include "Kernel.h"

#include "effects/CpuDispatch.h"

namespace
{

MORVANTA_VECTOR_CLONES __attribute__ ((hot))
float sumBlock (const float* x, int n) noexcept
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += x[i];
    return s;
}

} // namespace

MORVANTA_VECTOR_CLONES
void Kernel::run (const float* in, float* out, int n) noexcept
{
    out[0] = sumBlock (in, n);
}

void Kernel::process (const float* in, float* out, int n) noexcept
{
    run (in, out, n);
}
