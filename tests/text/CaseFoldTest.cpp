#include "ParsedText.h"

#include "text/CaseFold.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace morvanta;
using morvanta::testing::ParsedText;

namespace
{

// Switches the C library's locale for one scope; false when the system lacks it.
class ScopedLocale
{
public:
    explicit ScopedLocale (const char* name)
        : previous (std::setlocale (LC_ALL, nullptr))
    {
        active = std::setlocale (LC_ALL, name) != nullptr;
    }

    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    bool active = false;

private:
    std::string previous;
};

std::string syllablePhonemes (const ParsedText& t)
{
    std::string s;

    for (int i = 0; i < t.p().numSyllables; ++i)
        for (int k = 0; k < t.syllable (i).count; ++k)
            s += std::to_string (t.syllable (i).ph[k]) + "/" + std::to_string (t.syllable (i).marks[k]) + " ";

    return s;
}

} // namespace

TEST (CaseFold, ShoutedSwedishKeepsItsVowelsInEveryLocale)
{
    // "C" is where the C library's case mapping stops at ASCII; the Turkish locale maps i and I
    // differently from every other one.
    for (const char* locale : { "C", "C.UTF-8", "sv_SE.UTF-8", "tr_TR.UTF-8" })
    {
        const ScopedLocale scope (locale);

        if (! scope.active)
            continue;

        const ParsedText shouted ("GRÄV GRÄV GRÄV");
        const ParsedText plain ("gräv gräv gräv");
        EXPECT_EQ (syllablePhonemes (shouted), syllablePhonemes (plain)) << locale;
        EXPECT_EQ (syllablePhonemes (plain), "42/0 23/0 5/1 33/0 42/0 23/0 5/1 33/0 42/0 23/0 5/1 33/0 ") << locale;
        EXPECT_EQ (shouted.labelText(), "GRÄV GRÄV GRÄV") << locale;
        EXPECT_EQ (plain.labelText(), "GRÄV GRÄV GRÄV") << locale;

        const ParsedText vowels ("ÅÄÖÉÜ IIİ åäöéü");
        EXPECT_EQ (vowels.labelText(), ParsedText ("åäöéü iii ÅÄÖÉÜ").labelText()) << locale;
        EXPECT_EQ (juce::String::fromUTF8 ("ÅÄÖÉÜ"), text::toUpper (juce::String::fromUTF8 ("åäöéü"))) << locale;
    }
}

TEST (CaseFold, EveryLatin1LetterHasItsPair)
{
    const ScopedLocale scope ("C");

    for (char32_t upper = 0xc0; upper <= 0xde; ++upper)
    {
        if (upper == 0xd7)   // ×
            continue;

        EXPECT_EQ (text::toLowerChar (upper), upper + 32) << (int) upper;
        EXPECT_EQ (text::toUpperChar (upper + 32), upper) << (int) upper;
    }

    for (char32_t c = 'A'; c <= 'Z'; ++c)
        EXPECT_EQ (text::toLowerChar (c), c + 32);

    const std::pair<char32_t, char32_t> pairs[] = {
        { 0x178, 0xff },     // Ÿ ÿ
        { 0x141, 0x142 },    // Ł ł
        { 0x160, 0x161 },    // Š š
        { 0x17d, 0x17e },    // Ž ž
        { 0x152, 0x153 },    // Œ œ
        { 0x3a3, 0x3c3 },    // Σ σ
        { 0x41f, 0x43f },    // П п
        { 0x401, 0x451 },    // Ё ё
    };

    for (const auto& [upper, lower] : pairs)
    {
        EXPECT_EQ (text::toLowerChar (upper), lower) << (int) upper;
        EXPECT_EQ (text::toUpperChar (lower), upper) << (int) lower;
    }

    // No simple capital of its own: unchanged either way.
    for (const char32_t c : { 0xdfu, 0xd7u, 0xf7u, 0xb5u, 0x138u, 0x1f600u, 0xfffdu, (unsigned) '1', (unsigned) '~' })
    {
        EXPECT_EQ (text::toUpperChar (c), c) << (int) c;
        EXPECT_EQ (text::toLowerChar (c), c) << (int) c;
    }
}
