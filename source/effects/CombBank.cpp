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

// One lane from a block of rows to another.
inline void scatter (const float* __restrict from, float* __restrict to, int numRows) noexcept
{
    #pragma GCC unroll 4
    for (int i = 0; i < numRows; ++i)
        to[(size_t) i * CombBank::kLanes] = from[(size_t) i * CombBank::kLanes];
}

} // namespace

void CombBank::prepare (const int (&newLengths)[kLanes], int maxBlockSize)
{
    const int block = std::max (1, maxBlockSize);
    int longest = 1;

    for (int j = 0; j < kLanes; ++j)
    {
        lengths[j] = std::max (block, newLengths[j]);
        longest = std::max (longest, lengths[j]);
    }

    // The rows a block reads and the rows it writes, up to the longest comb past its end, must
    // not meet around the ring.
    int size = 1;

    while (size < longest + block)
        size *= 2;

    rows.assign ((size_t) size * kLanes, 0.0f);
    staged.assign ((size_t) block * kLanes, 0.0f);
    mask = size - 1;
    reset();
}

void CombBank::reset() noexcept
{
    std::fill (rows.begin(), rows.end(), 0.0f);
    std::fill (std::begin (last), std::end (last), 0.0f);
    now = 0;
}

MORVANTA_VECTOR_CLONES MORVANTA_SEPARATE_ROUNDING
void CombBank::process (const float* in, const float* damp, const float* feedback, float* left, float* right,
                        int numSamples) noexcept
{
    // All sixteen combs in one value: the compiler spreads it over the vector registers the
    // clone has (four with SSE2, one with AVX-512).
    typedef float Lanes __attribute__ ((vector_size (kLanes * sizeof (float))));

    const float* const ring = rows.data();
    float* const next = staged.data();
    Lanes state;
    std::memcpy (&state, last, sizeof state);

    for (int i = 0; i < numSamples; ++i)
    {
        const float* const row = ring + (size_t) ((now + i) & mask) * kLanes;
        const float d = damp[i];
        Lanes read;
        std::memcpy (&read, row, sizeof read);
        state = read * (1.0f - d) + state * d;
        const Lanes written = in[i] + state * feedback[i];
        std::memcpy (next + (size_t) i * kLanes, &written, sizeof written);

        // In comb order, as the network sums them.
        float l = 0.0f, r = 0.0f;

        for (int j = 0; j < kCombs; ++j)
        {
            l += row[j];
            r += row[kCombs + j];
        }

        left[i] = l;
        right[i] = r;
    }

    std::memcpy (last, &state, sizeof state);

    // Each lane's writes go to consecutive rows from its own offset, wrapping at most once.
    const int size = mask + 1;

    for (int j = 0; j < kLanes; ++j)
    {
        const int at = (now + lengths[j]) & mask;
        const int first = std::min (numSamples, size - at);
        scatter (next + j, rows.data() + (size_t) at * kLanes + j, first);
        scatter (next + (size_t) first * kLanes + j, rows.data() + j, numSamples - first);
    }

    now = (now + numSamples) & mask;
}

} // namespace morvanta
