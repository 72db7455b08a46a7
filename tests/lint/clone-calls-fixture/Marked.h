#pragma once

#include "effects/CpuDispatch.h"

MORVANTA_VECTOR_CLONES void widen (float* x, int n) noexcept;   // expect-violation
