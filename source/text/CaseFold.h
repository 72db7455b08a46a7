#pragma once

#include "text/Utf32.h"

namespace morvanta::text
{

// Case conversion that never asks the C library: under a "C" locale towlower leaves "Ä" alone, and
// a shouted Swedish word would lose its vowels. Covers ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic; every other character maps to itself. One character always maps to one character.
char32_t toLowerChar (char32_t c) noexcept;
char32_t toUpperChar (char32_t c) noexcept;

U32 toLower (U32View s);
U32 toUpper (U32View s);

juce::String toLower (const juce::String& s);
juce::String toUpper (const juce::String& s);

} // namespace morvanta::text
