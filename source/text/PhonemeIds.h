#pragma once

namespace morvanta
{

constexpr int kNumPhonemes = 43;
constexpr int kMaxPhonemeId = kNumPhonemes - 1;

// The phonemes the letter-to-sound rules write, by the id a syllable stores. The engine's
// inventory (engine/Phonemes.h) gives each its sound; names follow ARPAbet where it has one.
namespace ph
{
enum : int
{
    pause = 0,
    i = 1,        // i
    ih = 2,       // ɪ
    y = 3,        // y
    e = 4,        // e
    eh = 5,       // ɛ
    ae = 6,       // æ
    oe = 7,       // ø
    oeOpen = 8,   // œ
    aa = 9,       // ɑ
    a = 10,       // a
    ah = 11,      // ʌ
    u = 12,       // u
    o = 13,       // o
    ao = 14,      // ɔ
    uBar = 15,    // ʉ
    oBar = 16,    // ɵ
    schwa = 17,   // ə
    uh = 18,      // ʊ
    m = 19,
    n = 20,
    ng = 21,      // ŋ
    l = 22,
    r = 23,       // the Swedish r
    englishR = 24, // ɹ
    j = 25,
    w = 26,
    f = 27,
    s = 28,
    sh = 29,      // ʃ, the Swedish sj-sound too
    tj = 30,      // ɕ, the Swedish tj-sound
    th = 31,      // θ
    h = 32,
    v = 33,
    z = 34,
    dh = 35,      // ð
    zh = 36,      // ʒ
    p = 37,
    t = 38,
    k = 39,
    b = 40,
    d = 41,
    g = 42
};
} // namespace ph

// The vowels, which carry a syllable; ids out of range are no vowel.
constexpr bool isVowelPhoneme (int id) noexcept { return id >= ph::i && id <= ph::uh; }

} // namespace morvanta
