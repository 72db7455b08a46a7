#pragma once

// What the bundle tests use to listen to a running instance.

#include "BundleFixture.h"

#include <string>
#include <vector>

namespace morvanta::lv2test
{

// Gives the instance a phrase of its own the way a host would: through a saved state.
void setText (Instance& instance, const std::string& text);

// The fundamental of x[from, from + length) by the cumulative-mean-normalised difference (the
// first clear dip, so no octave errors), refined by a parabola through the dip.
double estimateHz (const std::vector<float>& x, size_t from, size_t length, double rate);

} // namespace morvanta::lv2test
