#pragma once

#include "params/ParamTable.h"

namespace morvanta
{

// A factory preset's full parameter set in the parameters' own units, as loading it applies it:
// defaults, then the preset's values, then its level trim on `vol` (clamped to the range).
// Any thread: reads only the constant tables. An index out of range gives the defaults.
void presetValues (int index, float (&values)[kNumParams]);

} // namespace morvanta
