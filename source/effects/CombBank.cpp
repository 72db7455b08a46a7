#include "effects/CombBank.h"

#include "effects/CpuDispatch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Every clone must give the samples of the baseline, which has no fused multiply-add: a fused
// one rounds once where the network rounds twice, and the combs' feedback carries the difference
// on (to about -116 dBFS within seconds).
#if defined(__clang__)
 #pragma clang fp contract (off)
 #define MORVANTA_SEPARATE_ROUNDING
#elif defined(__GNUC__)
 #define MORVANTA_SEPARATE_ROUNDING __attribute__ ((optimize ("fp-contract=off")))
#else
 #define MORVANTA_SEPARATE_ROUNDING
#endif

namespace morvanta
{

namespace
{

typedef float Four __attribute__ ((vector_size (4 * sizeof (float))));

inline Four load (const float* x) noexcept
{
    Four v;
    std::memcpy (&v, x, sizeof v);
    return v;
}

inline void store (float* x, Four v) noexcept
{
    std::memcpy (x, &v, sizeof v);
}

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

inline void accumulate (float* __restrict sum, const float* __restrict x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        sum[i] += x[i];
}

// Four lines' runs of n samples into the block, lanes lane..lane + 3 of each sample.
inline void gather (float* const (&line)[4], float* block, int lane, int n) noexcept
{
    const int whole = n & ~3;

    for (int i = 0; i < whole; i += 4)
    {
        Four a = load (line[0] + i), b = load (line[1] + i), c = load (line[2] + i), d = load (line[3] + i);
        transpose (a, b, c, d);
        float* const to = block + (size_t) i * CombBank::kLanes + lane;
        store (to, a);
        store (to + CombBank::kLanes, b);
        store (to + 2 * CombBank::kLanes, c);
        store (to + 3 * CombBank::kLanes, d);
    }

    for (int i = whole; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            block[(size_t) i * CombBank::kLanes + (size_t) (lane + k)] = line[k][i];
}

// And back.
inline void scatter (const float* block, float* const (&line)[4], int lane, int n) noexcept
{
    const int whole = n & ~3;

    for (int i = 0; i < whole; i += 4)
    {
        const float* const from = block + (size_t) i * CombBank::kLanes + lane;
        Four a = load (from), b = load (from + CombBank::kLanes), c = load (from + 2 * CombBank::kLanes),
             d = load (from + 3 * CombBank::kLanes);
        transpose (a, b, c, d);
        store (line[0] + i, a);
        store (line[1] + i, b);
        store (line[2] + i, c);
        store (line[3] + i, d);
    }

    for (int i = whole; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            line[k][i] = block[(size_t) i * CombBank::kLanes + (size_t) (lane + k)];
}

// The block's arithmetic: the sums, and the sixteen lanes sample by sample between the two
// transposes. Called from this file only (a clone called from elsewhere is not bound everywhere).
MORVANTA_VECTOR_CLONES MORVANTA_SEPARATE_ROUNDING
void runBlock (float* const (&run)[CombBank::kLanes], float* rows, float* last, const float* in, const float* damp,
               const float* feedback, float* left, float* right, int n) noexcept
{
    constexpr int lanes = CombBank::kLanes, combs = CombBank::kCombs;

    // All sixteen combs in one value: the compiler spreads it over the vector registers the
    // clone has (four with SSE2, one with AVX-512).
    typedef float Lanes __attribute__ ((vector_size (lanes * sizeof (float))));

    // Each channel's comb outputs, summed in comb order as the network sums them.
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);

    for (int j = 0; j < combs; ++j)
    {
        accumulate (left, run[j], n);
        accumulate (right, run[combs + j], n);
    }

    for (int j = 0; j < lanes; j += 4)
        gather ({ run[j], run[j + 1], run[j + 2], run[j + 3] }, rows, j, n);

    Lanes state;
    std::memcpy (&state, last, sizeof state);

    for (int i = 0; i < n; ++i)
    {
        float* const row = rows + (size_t) i * lanes;
        const float d = damp[i];
        Lanes read;
        std::memcpy (&read, row, sizeof read);
        state = read * (1.0f - d) + state * d;
        const Lanes written = in[i] + state * feedback[i];
        std::memcpy (row, &written, sizeof written);
    }

    std::memcpy (last, &state, sizeof state);

    for (int j = 0; j < lanes; j += 4)
        scatter (rows, { run[j], run[j + 1], run[j + 2], run[j + 3] }, j, n);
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
    staged.assign ((size_t) block * kLanes, 0.0f);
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

    runBlock (run, staged.data(), last, in, damp, feedback, left, right, n);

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
