#pragma once

#include "params/Params.h"

namespace morvanta
{

// The nearest note of the scale (SKALA over GRUNDTON's pitch class) to pitch m, in semitones.
// Ties go to the earlier table entry, and to the table before the octave above.
float autotuneSnap (float m, int root, int scale) noexcept;

// Choir intervals in semitones for KÖR (the "Tangenter" voicing from the held keys, newest
// last); returns the number of voices, 1..4.
int choirIntervals (int kor, const int* heldKeys, int heldCount, float (&intervals)[4]) noexcept;

} // namespace morvanta
