#include "engine/Pitch.h"

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{

// Choir intervals in semitones (KÖR); returns the voice count.
int choirIntervals (int kor, const int* heldKeys, int heldCount, float (&intervals)[4]) noexcept
{
    static constexpr float chords[9][4] {
        { 0 }, { 0, 12 }, { 0, 7 }, { 0, 3, 7 }, { 0, 4, 7 }, { 0, 5, 7 }, { 0, 3, 7, 10 }, { 0, 1, 2 }, { -12, 0, 12 },
    };
    static constexpr int counts[9] { 1, 2, 2, 3, 3, 3, 4, 3, 3 };

    if (kor == 9)   // "Tangenter": the held keys, voiced against the newest
    {
        if (heldCount <= 1)
        {
            intervals[0] = 0.0f;
            return 1;
        }

        const int voices = std::min (heldCount, 4);
        const int newest = heldKeys[heldCount - 1];

        for (int k = 0; k < voices; ++k)
            intervals[k] = (float) (heldKeys[heldCount - 1 - k] - newest);

        return voices;
    }

    const int index = kor >= 0 && kor <= 8 ? kor : 0;

    for (int k = 0; k < 4; ++k)
        intervals[k] = chords[index][k];

    return counts[index];
}

float autotuneSnap (float m, int root, int scale) noexcept
{
    int size = 7;
    const int* table = scaleSteps (scale, size);
    const int key = ((root % 12) + 12) % 12;
    const float x = m - (float) key;
    const float octave = std::floor (x / 12.0f);
    const float r = x - 12.0f * octave;

    float best = (float) table[0];
    float bestDistance = std::abs (r - best);

    for (int i = 1; i <= size; ++i)
    {
        const float candidate = i < size ? (float) table[i] : 12.0f;
        const float distance = std::abs (r - candidate);

        if (distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    }

    return (float) key + 12.0f * octave + best;
}

} // namespace morvanta
