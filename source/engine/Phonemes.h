#pragma once

#include "text/PhonemeIds.h"

#include <cstdint>

namespace morvanta
{

enum class PhonemeClass : std::int32_t
{
    Pause = 0,
    Vowel = 1,
    Nasal = 2,
    Liquid = 3,
    Glide = 4,
    VoicelessFricative = 5,
    VoicedFricative = 6,
    Aspirate = 7,
    VoicelessStop = 8,
    VoicedStop = 9
};

// One phoneme's acoustic targets. Which columns a class reads is the speech voice's business; every
// row keeps all of them filled.
struct PhonemeDef
{
    PhonemeClass phClass;
    float f1, f2, f3;        // formant centres, Hz
    float bw1, bw2, bw3;     // formant bandwidths, Hz
    float voice;             // voiced source amplitude, 0..1
    float noise;             // frication or burst noise (aspiration for Aspirate), 0..1
    float noiseHz;           // noise band centre, Hz
    float noiseBw;           // noise band width, Hz
    float durMs;             // base duration at speaking tempo 1
};

// Row for a phoneme id; ids past the end read the last row, negative ids the pause.
const PhonemeDef& phDef (int id) noexcept;

// Conventional symbol of a phoneme (UTF-8), clamped like phDef.
const char* phSymbol (int id) noexcept;

} // namespace morvanta
