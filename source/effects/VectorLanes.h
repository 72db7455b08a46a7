#pragma once

// The lane types and the few lane moves the vector kernels share. GNU vector types keep a kernel
// plain arithmetic, and each clone (effects/CpuDispatch.h) picks the instructions for its width;
// GCC 12 and clang 14 both understand __builtin_shufflevector, where index i < N takes lane i of
// the first operand and N + i lane i of the second.
//
// Vectors wider than 16 bytes go in and out by reference: by value they would be passed another way
// in each clone (both compilers refuse with -Wpsabi), and everything here inlines anyway. The moves
// only move lanes, so none of them changes how a kernel rounds.

#include <cstring>

#if defined(__SSE__)
 #include <xmmintrin.h>
#else
 #include <cstdint>
#endif

namespace morvanta
{

typedef float Floats2 __attribute__ ((vector_size (2 * sizeof (float))));
typedef float Floats4 __attribute__ ((vector_size (4 * sizeof (float))));
typedef float Floats8 __attribute__ ((vector_size (8 * sizeof (float))));
typedef float Floats16 __attribute__ ((vector_size (16 * sizeof (float))));

// What comparing two Floats4 gives: each lane all ones (true) or zero; `mask ? a : b` picks lanes.
typedef int Ints4 __attribute__ ((vector_size (4 * sizeof (int))));

// From and to memory of any alignment: the copy becomes one unaligned load or store.
template <typename Vector>
inline void loadLanes (const float* from, Vector& v) noexcept
{
    std::memcpy (&v, from, sizeof (v));
}

template <typename Vector>
inline void storeLanes (const Vector& v, float* to) noexcept
{
    std::memcpy (to, &v, sizeof (v));
}

// Every lane x (x - 0 is x for every x, -0 and NaN included).
template <typename Vector>
constexpr Vector broadcast (float x) noexcept
{
    return x - Vector {};
}

// Lanes 0 .. N/2 - 1 are the low half.
inline void split (const Floats8& v, Floats4& low, Floats4& high) noexcept
{
    low = __builtin_shufflevector (v, v, 0, 1, 2, 3);
    high = __builtin_shufflevector (v, v, 4, 5, 6, 7);
}

inline void split (const Floats16& v, Floats8& low, Floats8& high) noexcept
{
    low = __builtin_shufflevector (v, v, 0, 1, 2, 3, 4, 5, 6, 7);
    high = __builtin_shufflevector (v, v, 8, 9, 10, 11, 12, 13, 14, 15);
}

inline void concat (const Floats4& low, const Floats4& high, Floats8& v) noexcept
{
    v = __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Four rows of eight as two 4 x 4 blocks side by side, lanes 0 .. 3 and 4 .. 7: both blocks are
// transposed at once (row r, lane c <-> row c, lane r within each half). No lane crosses into the
// other half, which keeps every move a cheap in-half shuffle, and a half still fills or empties with
// one four-lane load or store. Interleave the rows' pairs, then the pairs' pairs.
inline void transposeInHalves (Floats8& a, Floats8& b, Floats8& c, Floats8& d) noexcept
{
    const Floats8 ab0 = __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const Floats8 ab1 = __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const Floats8 cd0 = __builtin_shufflevector (c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const Floats8 cd1 = __builtin_shufflevector (c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 8, 9, 4, 5, 12, 13);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 10, 11, 6, 7, 14, 15);
}

// One step of a horizontal sum over two vectors at once: a's halves added lane by lane, then b's,
// side by side (a's first) in a vector as wide as one of them.
inline void foldHalves (const Floats16& a, const Floats16& b, Floats16& sums) noexcept
{
    sums = __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23)
         + __builtin_shufflevector (a, b, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
}

inline void foldHalves (const Floats8& a, const Floats8& b, Floats8& sums) noexcept
{
    sums = __builtin_shufflevector (a, b, 0, 1, 2, 3, 8, 9, 10, 11)
         + __builtin_shufflevector (a, b, 4, 5, 6, 7, 12, 13, 14, 15);
}

inline void foldHalves (const Floats4& a, const Floats4& b, Floats4& sums) noexcept
{
    sums = __builtin_shufflevector (a, b, 0, 1, 4, 5) + __builtin_shufflevector (a, b, 2, 3, 6, 7);
}

// The sums of a's and of b's sixteen lanes, in a fixed tree (halves, quarters, pairs, the last
// two): the same additions in the same order at every vector width, so every clone sums alike.
inline void sumLanes (const Floats16& a, const Floats16& b, float& sumA, float& sumB) noexcept
{
    Floats16 halves;
    foldHalves (a, b, halves);
    Floats8 lowHalves, highHalves, quarters;
    split (halves, lowHalves, highHalves);
    foldHalves (lowHalves, highHalves, quarters);
    Floats4 lowQuarters, highQuarters, pairs;
    split (quarters, lowQuarters, highQuarters);
    foldHalves (lowQuarters, highQuarters, pairs);
    sumA = pairs[0] + pairs[1];
    sumB = pairs[2] + pairs[3];
}

// Whether any lane of a comparison's mask is true.
inline bool anyLane (const Ints4& mask) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps ((__m128) mask) != 0;
#else
    std::uint64_t bits[2];
    std::memcpy (bits, &mask, sizeof (mask));
    return (bits[0] | bits[1]) != 0;
#endif
}

} // namespace morvanta
