#pragma once

#include "text/Phrase.h"
#include "text/Utf32.h"

namespace morvanta::g2p
{

// Letter classes shared by both languages' rules. Characters are code points.
inline bool isVowelChar (wchar_t c) noexcept
{
    switch (c)
    {
        case L'a': case L'e': case L'i': case L'o': case L'u': case L'y':
        case 0xe5 /* å */: case 0xe4 /* ä */: case 0xf6 /* ö */: case 0xe9 /* é */: case 0xfc /* ü */:
            return true;
        default:
            return false;
    }
}

inline bool isFrontVowel (wchar_t c) noexcept
{
    switch (c)
    {
        case L'e': case L'i': case L'y': case 0xe4 /* ä */: case 0xf6 /* ö */: case 0xe9 /* é */:
            return true;
        default:
            return false;
    }
}

// One spoken word (lower case, no spaces or digits, marks removed) to phonemes. Characters no rule
// knows are passed over; an empty word or one of only such characters gives an empty result.
Out swedish (const juce::String& word);
Out english (const juce::String& word);

// The same on code points, for the parser, which already holds its words that way.
Out swedish (text::U32View word);
Out english (text::U32View word);

// Every digit becomes " word " in the language's digit words, everything else is copied, and the
// result is trimmed of spaces: "b12" gives "b ett två".
juce::String digitsToWords (const juce::String& word, bool english);
text::U32 digitsToWords (text::U32View word, bool english);

} // namespace morvanta::g2p
