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

// All sixteen combs in one value: the compiler spreads it over the vector registers the clone has
// (four with SSE2, one with AVX-512).
typedef float Lanes __attribute__ ((vector_size (CombBank::kLanes * sizeof (float))));

// Rows become columns.
inline void transpose (Four& a, Four& b, Four& c, Four& d) noexcept
{
    const Four ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Four cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

// (By reference: a wide vector passed by value would have an ABI of its own in each clone.)
inline void join (const Four& a, const Four& b, const Four& c, const Four& d, Lanes& v) noexcept
{
    const Eight ab = __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7);
    const Eight cd = __builtin_shufflevector (c, d, 0, 1, 2, 3, 4, 5, 6, 7);
    v = __builtin_shufflevector (ab, cd, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

inline void split (const Lanes& v, Four& a, Four& b, Four& c, Four& d) noexcept
{
    a = __builtin_shufflevector (v, v, 0, 1, 2, 3);
    b = __builtin_shufflevector (v, v, 4, 5, 6, 7);
    c = __builtin_shufflevector (v, v, 8, 9, 10, 11);
    d = __builtin_shufflevector (v, v, 12, 13, 14, 15);
}

// One sample of every comb: the one-pole on what the line gives, and what goes back into it.
inline void step (Lanes& state, const Lanes& read, float in, float damp, float feedback, Lanes& written) noexcept
{
    state = read * (1.0f - damp) + state * damp;
    written = in + state * feedback;
}

inline void accumulate (float* __restrict sum, const float* __restrict x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        sum[i] += x[i];
}

// The block's arithmetic, on each line's run of n samples: the sums, then four samples at a time
// the runs turned into lanes (in registers), the lanes' step, and back. Called from this file
// only (a clone called from elsewhere is not bound everywhere).
MORVANTA_VECTOR_CLONES
void runBlock (float* const (&run)[CombBank::kLanes], float* last, const float* in, const float* damp,
               const float* feedback, float* left, float* right, int n) noexcept
{
    constexpr int groups = CombBank::kLanes / 4, combs = CombBank::kCombs;

    // Each channel's comb outputs, summed in comb order as the network sums them.
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);

    for (int j = 0; j < combs; ++j)
    {
        accumulate (left, run[j], n);
        accumulate (right, run[combs + j], n);
    }

    Lanes state;
    std::memcpy (&state, last, sizeof state);
    const int whole = n & ~3;

    for (int i = 0; i < whole; i += 4)
    {
        Four g[groups][4];   // [lanes 4q..4q+3][comb, then sample]

        for (int q = 0; q < groups; ++q)
        {
            for (int k = 0; k < 4; ++k)
                std::memcpy (&g[q][k], run[4 * q + k] + i, sizeof (Four));

            transpose (g[q][0], g[q][1], g[q][2], g[q][3]);
        }

        for (int m = 0; m < 4; ++m)
        {
            Lanes read, written;
            join (g[0][m], g[1][m], g[2][m], g[3][m], read);
            step (state, read, in[i + m], damp[i + m], feedback[i + m], written);
            split (written, g[0][m], g[1][m], g[2][m], g[3][m]);
        }

        for (int q = 0; q < groups; ++q)
        {
            transpose (g[q][0], g[q][1], g[q][2], g[q][3]);

            for (int k = 0; k < 4; ++k)
                std::memcpy (run[4 * q + k] + i, &g[q][k], sizeof (Four));
        }
    }

    for (int i = whole; i < n; ++i)
    {
        Lanes read, written;

        for (int j = 0; j < CombBank::kLanes; ++j)
            read[j] = run[j][i];

        step (state, read, in[i], damp[i], feedback[i], written);

        for (int j = 0; j < CombBank::kLanes; ++j)
            run[j][i] = written[j];
    }

    std::memcpy (last, &state, sizeof state);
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
