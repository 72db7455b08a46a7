#pragma once

#include "../support/Utf8.h"

#include "engine/Phonemes.h"
#include "text/Phrase.h"

#include <gtest/gtest.h>

#include <initializer_list>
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

// One word and what a letter-to-sound function must make of it, written as notate or sources writes it.
struct G2pCase
{
    const char* word;     // UTF-8
    const char* expected;
};

// Runs every word of a table through `g2pOf` and compares what `write` makes of the result.
inline void expectEach (g2p::Out (*g2pOf) (const juce::String&), std::string (*write) (const g2p::Out&),
                        std::initializer_list<G2pCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (write (g2pOf (utf8 (c.word))), c.expected) << c.word;
}

} // namespace morvanta::testing
