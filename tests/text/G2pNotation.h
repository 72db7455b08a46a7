#pragma once

#include "engine/Phonemes.h"
#include "text/Phrase.h"

#include <string>

namespace morvanta::testing
{

// Writes a letter-to-sound result the way the worked examples read: symbols separated by spaces,
// "ː" after a long vowel, "˘" after a Swedish short vowel, a diphthong's glide in brackets. Any
// other combination of mark and glide is spelled out, so it can never pass for a valid one.
inline std::string notate (const g2p::Out& out)
{
    std::string s;

    for (int i = 0; i < out.size(); ++i)
    {
        if (i > 0)
            s += ' ';

        const std::string symbol = phSymbol (out.ph[(size_t) i]);
        const int mark = out.marks[(size_t) i];

        if (out.glide[(size_t) i])
            s += mark == 2 ? "(" + symbol + ")" : "(" + symbol + ")?mark" + std::to_string (mark);
        else
            s += symbol + (mark == 1 ? "ː" : mark == 2 ? "˘" : "");
    }

    return s;
}

inline std::string sources (const g2p::Out& out)
{
    std::string s;

    for (int i = 0; i < out.size(); ++i)
        s += (i > 0 ? " " : "") + std::to_string (out.src[(size_t) i]);

    return s;
}

} // namespace morvanta::testing
