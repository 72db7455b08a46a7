#include "engine/Phonemes.h"

namespace morvanta
{
namespace
{

using C = PhonemeClass;

// clang-format off
constexpr PhonemeDef table[kNumPhonemes] = {
    //  class                  f1   f2    f3    bw1  bw2  bw3  voice noise noiseHz noiseBw durMs
    { C::Pause,               500, 1500, 2500,  90, 110, 140, 0.0f,  0.0f,    0,    0,    60 }, //  0 _
    { C::Vowel,               280, 2250, 2950,  50, 100, 140, 1.0f,  0.0f,    0,    0,   120 }, //  1 i
    { C::Vowel,               380, 2000, 2650,  60, 100, 140, 1.0f,  0.0f,    0,    0,    90 }, //  2 ɪ
    { C::Vowel,               270, 1950, 2450,  50, 100, 140, 1.0f,  0.0f,    0,    0,   120 }, //  3 y
    { C::Vowel,               380, 2200, 2700,  60, 100, 140, 1.0f,  0.0f,    0,    0,   120 }, //  4 e
    { C::Vowel,               560, 1800, 2500,  70, 100, 140, 1.0f,  0.0f,    0,    0,   100 }, //  5 ɛ
    { C::Vowel,               720, 1650, 2450,  80, 110, 140, 1.0f,  0.0f,    0,    0,   110 }, //  6 æ
    { C::Vowel,               380, 1600, 2250,  60, 100, 140, 1.0f,  0.0f,    0,    0,   120 }, //  7 ø
    { C::Vowel,               560, 1400, 2350,  70, 100, 140, 1.0f,  0.0f,    0,    0,   100 }, //  8 œ
    { C::Vowel,               640, 1000, 2450,  80,  90, 140, 1.0f,  0.0f,    0,    0,   130 }, //  9 ɑ
    { C::Vowel,               760, 1300, 2450,  90, 100, 140, 1.0f,  0.0f,    0,    0,   100 }, // 10 a
    { C::Vowel,               620, 1200, 2550,  80, 100, 140, 1.0f,  0.0f,    0,    0,    90 }, // 11 ʌ
    { C::Vowel,               300,  620, 2250,  50,  80, 140, 1.0f,  0.0f,    0,    0,   120 }, // 12 u
    { C::Vowel,               440,  760, 2450,  60,  80, 140, 1.0f,  0.0f,    0,    0,   110 }, // 13 o
    { C::Vowel,               600,  900, 2400,  80,  90, 140, 1.0f,  0.0f,    0,    0,   100 }, // 14 ɔ
    { C::Vowel,               320, 1650, 2150,  50, 100, 140, 1.0f,  0.0f,    0,    0,   120 }, // 15 ʉ
    { C::Vowel,               420, 1350, 2300,  60, 100, 140, 1.0f,  0.0f,    0,    0,    90 }, // 16 ɵ
    { C::Vowel,               500, 1450, 2450,  70, 100, 140, 1.0f,  0.0f,    0,    0,    80 }, // 17 ə
    { C::Vowel,               320,  900, 2250,  50,  80, 140, 1.0f,  0.0f,    0,    0,   120 }, // 18 ʊ
    { C::Nasal,               280, 1100, 2300, 100, 200, 300, 0.6f,  0.0f,    0,    0,    70 }, // 19 m
    { C::Nasal,               280, 1600, 2600, 100, 200, 300, 0.6f,  0.0f,    0,    0,    65 }, // 20 n
    { C::Nasal,               280, 2100, 2700, 100, 200, 300, 0.6f,  0.0f,    0,    0,    70 }, // 21 ŋ
    { C::Liquid,              360, 1250, 2750,  80, 120, 200, 0.8f,  0.0f,    0,    0,    60 }, // 22 l
    { C::Liquid,              450, 1350, 1750,  90, 130, 200, 0.7f,  0.1f, 1800, 1500,    40 }, // 23 r
    { C::Liquid,              400, 1150, 1650,  80, 120, 150, 0.8f,  0.0f,    0,    0,    60 }, // 24 ɹ
    { C::Glide,               270, 2200, 3000,  60, 120, 200, 0.8f,  0.0f,    0,    0,    55 }, // 25 j
    { C::Glide,               300,  650, 2250,  60, 100, 200, 0.8f,  0.0f,    0,    0,    55 }, // 26 w
    { C::VoicelessFricative,  400, 1200, 2500, 200, 200, 300, 0.0f, 0.55f, 5500, 4500,    90 }, // 27 f
    { C::VoicelessFricative,  400, 1600, 2600, 200, 200, 300, 0.0f,  1.0f, 6500, 2600,   100 }, // 28 s
    { C::VoicelessFricative,  400, 1700, 2500, 200, 200, 300, 0.0f,  0.9f, 2400, 1800,   100 }, // 29 ʃ
    { C::VoicelessFricative,  400, 2100, 2800, 200, 200, 300, 0.0f,  0.9f, 4200, 2000,   100 }, // 30 ɕ
    { C::VoicelessFricative,  400, 1500, 2600, 200, 200, 300, 0.0f,  0.4f, 6000, 5000,    80 }, // 31 θ
    { C::Aspirate,            500, 1500, 2500, 150, 150, 200, 0.0f,  0.6f,    0,    0,    60 }, // 32 h
    { C::VoicedFricative,     300, 1100, 2400, 100, 150, 250, 0.5f,  0.3f, 4000, 4000,    70 }, // 33 v
    { C::VoicedFricative,     300, 1600, 2600, 100, 150, 250, 0.45f, 0.6f, 6500, 2600,    80 }, // 34 z
    { C::VoicedFricative,     300, 1400, 2600, 100, 150, 250, 0.5f, 0.25f, 5000, 4000,    60 }, // 35 ð
    { C::VoicedFricative,     300, 1700, 2500, 100, 150, 250, 0.45f, 0.55f, 2600, 1800,   80 }, // 36 ʒ
    { C::VoicelessStop,       400, 1000, 2400, 200, 200, 300, 0.0f,  0.8f,  900, 1600,    75 }, // 37 p
    { C::VoicelessStop,       400, 1700, 2600, 200, 200, 300, 0.0f,  0.9f, 4000, 2600,    70 }, // 38 t
    { C::VoicelessStop,       400, 1800, 2400, 200, 200, 300, 0.0f,  0.9f, 2000, 1300,    75 }, // 39 k
    { C::VoicedStop,          300, 1000, 2400, 150, 200, 300, 0.25f, 0.6f,  900, 1600,    65 }, // 40 b
    { C::VoicedStop,          300, 1700, 2600, 150, 200, 300, 0.25f, 0.7f, 4000, 2600,    60 }, // 41 d
    { C::VoicedStop,          300, 1800, 2400, 150, 200, 300, 0.25f, 0.7f, 2000, 1300,    65 }, // 42 g
};

constexpr const char* symbols[kNumPhonemes] = {
    "_", "i", "\xc9\xaa", "y", "e", "\xc9\x9b", "\xc3\xa6", "\xc3\xb8", "\xc5\x93", "\xc9\x91",
    "a", "\xca\x8c", "u", "o", "\xc9\x94", "\xca\x89", "\xc9\xb5", "\xc9\x99", "\xca\x8a",
    "m", "n", "\xc5\x8b", "l", "r", "\xc9\xb9", "j", "w",
    "f", "s", "\xca\x83", "\xc9\x95", "\xce\xb8", "h",
    "v", "z", "\xc3\xb0", "\xca\x92",
    "p", "t", "k", "b", "d", "g",
};
// clang-format on

// The rules decide syllables by the ids' vowel range; the inventory must agree.
constexpr bool vowelsAgree() noexcept
{
    for (int id = 0; id < kNumPhonemes; ++id)
        if ((table[id].phClass == C::Vowel) != isVowelPhoneme (id))
            return false;

    return true;
}

static_assert (vowelsAgree());

constexpr int clampId (int id) noexcept
{
    return id < 0 ? 0 : (id > kMaxPhonemeId ? kMaxPhonemeId : id);
}

} // namespace

const PhonemeDef& phDef (int id) noexcept
{
    return table[clampId (id)];
}

const char* phSymbol (int id) noexcept
{
    return symbols[clampId (id)];
}

} // namespace morvanta
