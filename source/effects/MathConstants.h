#pragma once

namespace morvanta
{

// One spelling of the circle constants for every filter and oscillator. The float values are
// the nearest floats to pi and 2 pi; code that computes its coefficients in double uses the
// double one and rounds only the result.
constexpr float pi = 3.14159265358979323846f;
constexpr float twoPi = 6.28318530717958647692f;
constexpr double twoPiDouble = 6.28318530717958647692;

} // namespace morvanta
