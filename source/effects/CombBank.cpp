#include "effects/CombBank.h"

#include "effects/CpuDispatch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace morvanta
{

namespace
{

typedef float Four __attribute__ ((vector_size (4 * sizeof (float))));
typedef float Eight __attribute__ ((vector_size (8 * sizeof (float))));

// Both 128-bit halves at once, rows become columns: each half stays in its own lane, which keeps
// the shuffles cheap (and lets the loads and stores fill and empty the halves).
inline void transposeHalves (Eight& a, Eight& b, Eight& c, Eight& d) noexcept
{
    const Eight ab0 = __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const Eight ab1 = __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const Eight cd0 = __builtin_shufflevector (c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const Eight cd1 = __builtin_shufflevector (c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 8, 9, 4, 5, 12, 13);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 10, 11, 6, 7, 14, 15);
}

// (By reference: a wide vector passed by value would have an ABI of its own in each clone.)
inline void load (const float* low, const float* high, Eight& v) noexcept
{
    Four a, b;
    std::memcpy (&a, low, sizeof a);
    std::memcpy (&b, high, sizeof b);
    v = __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

inline void store (const Eight& v, float* low, float* high) noexcept
{
    const Four a = __builtin_shufflevector (v, v, 0, 1, 2, 3), b = __builtin_shufflevector (v, v, 4, 5, 6, 7);
    std::memcpy (low, &a, sizeof a);
    std::memcpy (high, &b, sizeof b);
}

// One sample of eight combs: the one-pole on what the line gives, and what goes back into it.
inline void step (Eight& state, Eight& x, float in, float damp, float feedback) noexcept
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

    Eight state[2];   // lanes laneOf (h, 0 .. 7)
    {
        Four q[4];
        std::memcpy (&q, last, sizeof q);
        state[0] = __builtin_shufflevector (q[0], q[2], 0, 1, 2, 3, 4, 5, 6, 7);
        state[1] = __builtin_shufflevector (q[1], q[3], 0, 1, 2, 3, 4, 5, 6, 7);
    }

    const int whole = n & ~3;

    for (int i = 0; i < whole; i += 4)
    {
        Eight g[2][4];   // [group][comb 4h + k, then sample]
        Eight sum {};

        for (int h = 0; h < 2; ++h)
            for (int k = 0; k < 4; ++k)
            {
                load (run[4 * h + k] + i, run[combs + 4 * h + k] + i, g[h][k]);
                sum += g[h][k];
            }

        store (sum, left + i, right + i);

        for (int h = 0; h < 2; ++h)
            transposeHalves (g[h][0], g[h][1], g[h][2], g[h][3]);

        for (int m = 0; m < 4; ++m)
        {
            step (state[0], g[0][m], in[i + m], damp[i + m], feedback[i + m]);
            step (state[1], g[1][m], in[i + m], damp[i + m], feedback[i + m]);
        }

        for (int h = 0; h < 2; ++h)
        {
            transposeHalves (g[h][0], g[h][1], g[h][2], g[h][3]);

            for (int k = 0; k < 4; ++k)
                store (g[h][k], run[4 * h + k] + i, run[combs + 4 * h + k] + i);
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
            Eight x;

            for (int j = 0; j < 8; ++j)
                x[j] = run[laneOf (h, j)][i];

            step (state[h], x, in[i], damp[i], feedback[i]);

            for (int j = 0; j < 8; ++j)
                run[laneOf (h, j)][i] = x[j];
        }
    }

    const Four q[4] { __builtin_shufflevector (state[0], state[0], 0, 1, 2, 3),
                      __builtin_shufflevector (state[1], state[1], 0, 1, 2, 3),
                      __builtin_shufflevector (state[0], state[0], 4, 5, 6, 7),
                      __builtin_shufflevector (state[1], state[1], 4, 5, 6, 7) };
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
