#include "effects/CombBank.h"

#include "effects/CpuDispatch.h"
#include "effects/VectorLanes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace morvanta
{

namespace
{

// A comb of both channels in one vector: the left in its low half, the right in its high half.
inline void loadBoth (const float* left, const float* right, Floats8& v) noexcept
{
    Floats4 a, b;
    loadLanes (left, a);
    loadLanes (right, b);
    concat (a, b, v);
}

inline void storeBoth (const Floats8& v, float* left, float* right) noexcept
{
    Floats4 a, b;
    split (v, a, b);
    storeLanes (a, left);
    storeLanes (b, right);
}

// One sample of eight combs: the one-pole on what the line gives, and what goes back into it.
inline void step (Floats8& state, Floats8& x, float in, float damp, float feedback) noexcept
{
    state = x * (1.0f - damp) + state * damp;
    x = in + state * feedback;
}

// Lane j of a group's vector: combs 4h .. 4h + 3 of the left channel, then the same of the right.
constexpr int laneOf (int h, int j) noexcept
{
    return j < 4 ? 4 * h + j : CombBank::kCombs + 4 * h + j - 4;
}

// The block's arithmetic, on each line's run of n samples, four samples at a time: the runs
// turned into lanes (in registers), the lanes' step, and back. The sixteen lanes go as two groups
// of eight, a vector holding comb k of both channels in its halves: summed vector after vector
// before the transposition, they give both channels' outputs in comb order, as the network sums
// them. Called from this file only (a clone called from elsewhere is not bound everywhere).
MORVANTA_VECTOR_CLONES
void runBlock (float* const (&run)[CombBank::kLanes], float* last, const float* in, const float* damp,
               const float* feedback, float* left, float* right, int n) noexcept
{
    constexpr int combs = CombBank::kCombs;

    Floats8 state[2];   // lanes laneOf (h, 0 .. 7)
    {
        Floats4 q[4];
        std::memcpy (&q, last, sizeof q);
        concat (q[0], q[2], state[0]);
        concat (q[1], q[3], state[1]);
    }

    const int whole = n & ~3;

    for (int i = 0; i < whole; i += 4)
    {
        Floats8 g[2][4];   // [group][comb 4h + k, then sample]
        Floats8 sum {};

        for (int h = 0; h < 2; ++h)
            for (int k = 0; k < 4; ++k)
            {
                loadBoth (run[4 * h + k] + i, run[combs + 4 * h + k] + i, g[h][k]);
                sum += g[h][k];
            }

        storeBoth (sum, left + i, right + i);

        for (int h = 0; h < 2; ++h)
            transposeInHalves (g[h][0], g[h][1], g[h][2], g[h][3]);

        for (int m = 0; m < 4; ++m)
        {
            step (state[0], g[0][m], in[i + m], damp[i + m], feedback[i + m]);
            step (state[1], g[1][m], in[i + m], damp[i + m], feedback[i + m]);
        }

        for (int h = 0; h < 2; ++h)
        {
            transposeInHalves (g[h][0], g[h][1], g[h][2], g[h][3]);

            for (int k = 0; k < 4; ++k)
                storeBoth (g[h][k], run[4 * h + k] + i, run[combs + 4 * h + k] + i);
        }
    }

    for (int i = whole; i < n; ++i)
    {
        float sumLeft = 0.0f, sumRight = 0.0f;

        for (int j = 0; j < combs; ++j)
        {
            sumLeft += run[j][i];
            sumRight += run[combs + j][i];
        }

        left[i] = sumLeft;
        right[i] = sumRight;

        for (int h = 0; h < 2; ++h)
        {
            Floats8 x;

            for (int j = 0; j < 8; ++j)
                x[j] = run[laneOf (h, j)][i];

            step (state[h], x, in[i], damp[i], feedback[i]);

            for (int j = 0; j < 8; ++j)
                run[laneOf (h, j)][i] = x[j];
        }
    }

    Floats4 q[4];
    split (state[0], q[0], q[2]);
    split (state[1], q[1], q[3]);
    std::memcpy (last, &q, sizeof q);
}

} // namespace

void CombBank::prepare (const int (&lengths)[kLanes], int maxBlockSize)
{
    block = std::max (1, maxBlockSize);
    int total = 0;

    for (int j = 0; j < kLanes; ++j)
    {
        length[j] = std::max (block, lengths[j]);
        start[j] = total;
        total += length[j] + block;
    }

    lines.assign ((size_t) total, 0.0f);
    reset();
}

void CombBank::reset() noexcept
{
    std::fill (lines.begin(), lines.end(), 0.0f);
    std::fill (std::begin (position), std::end (position), 0);
    std::fill (std::begin (last), std::end (last), 0.0f);
}

void CombBank::process (const float* in, const float* damp, const float* feedback, float* left, float* right,
                        int numSamples) noexcept
{
    const int n = numSamples;
    float* run[kLanes];

    for (int j = 0; j < kLanes; ++j)
        run[j] = lines.data() + start[j] + position[j];

    runBlock (run, last, in, damp, feedback, left, right, n);

    // What went past a line's end belongs at its start; what went to its start, to the copy.
    for (int j = 0; j < kLanes; ++j)
    {
        float* const line = lines.data() + start[j];
        const int from = position[j], to = from + n;

        if (to > length[j])
            std::copy (line + length[j], line + to, line);

        if (from < block)
            std::copy (line + from, line + std::min (to, block), line + length[j] + from);

        position[j] = to >= length[j] ? to - length[j] : to;
    }
}

} // namespace morvanta
