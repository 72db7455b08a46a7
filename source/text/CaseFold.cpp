#include "text/CaseFold.h"

namespace morvanta::text
{
namespace
{

constexpr bool in (char32_t c, char32_t lo, char32_t hi) noexcept { return c >= lo && c <= hi; }
constexpr bool isEven (char32_t c) noexcept { return (c & 1u) == 0; }

// Latin Extended-A alternates capital and small letter, with the capital first in 0100..0137 and
// 014A..0177 and second-to-last parity in 0139..0148 and 0179..017E.
constexpr bool extAUpperIsEven (char32_t c) noexcept
{
    return in (c, 0x100, 0x137) || in (c, 0x14a, 0x177);
}

constexpr bool extAUpperIsOdd (char32_t c) noexcept
{
    return in (c, 0x139, 0x148) || in (c, 0x179, 0x17e);
}

} // namespace

char32_t toLowerChar (char32_t c) noexcept
{
    if (c < 0x80)
        return in (c, 'A', 'Z') ? c + 32 : c;

    if (in (c, 0xc0, 0xde) && c != 0xd7)          return c + 32;
    if (c == 0x130)                               return U'i';   // İ
    if (extAUpperIsEven (c))                      return isEven (c) ? c + 1 : c;
    if (extAUpperIsOdd (c))                       return isEven (c) ? c : c + 1;
    if (c == 0x178)                               return 0xff;   // Ÿ
    if (c == 0x1e9e)                              return 0xdf;   // ẞ

    if (in (c, 0x391, 0x3a9) && c != 0x3a2)       return c + 32;
    if (c == 0x386)                               return 0x3ac;
    if (in (c, 0x388, 0x38a))                     return c + 37;
    if (c == 0x38c)                               return 0x3cc;
    if (in (c, 0x38e, 0x38f))                     return c + 63;

    if (in (c, 0x410, 0x42f))                     return c + 32;
    if (in (c, 0x400, 0x40f))                     return c + 80;

    return c;
}

char32_t toUpperChar (char32_t c) noexcept
{
    if (c < 0x80)
        return in (c, 'a', 'z') ? c - 32 : c;

    if (in (c, 0xe0, 0xfe) && c != 0xf7)          return c - 32;
    if (c == 0xff)                                return 0x178;  // ÿ
    if (c == 0x131)                               return U'I';   // ı
    if (c == 0x17f)                               return U'S';   // ſ
    if (extAUpperIsEven (c))                      return isEven (c) ? c : c - 1;
    if (extAUpperIsOdd (c))                       return isEven (c) ? c - 1 : c;

    if (in (c, 0x3b1, 0x3c9))                     return c == 0x3c2 ? 0x3a3 : c - 32;   // ς
    if (c == 0x3ac)                               return 0x386;
    if (in (c, 0x3ad, 0x3af))                     return c - 37;
    if (c == 0x3cc)                               return 0x38c;
    if (in (c, 0x3cd, 0x3ce))                     return c - 63;

    if (in (c, 0x430, 0x44f))                     return c - 32;
    if (in (c, 0x450, 0x45f))                     return c - 80;

    return c;
}

U32 toLower (U32View s)
{
    U32 out (s);

    for (auto& c : out)
        c = toLowerChar (c);

    return out;
}

U32 toUpper (U32View s)
{
    U32 out (s);

    for (auto& c : out)
        c = toUpperChar (c);

    return out;
}

juce::String toLower (const juce::String& s) { return toJuceString (toLower (toU32 (s))); }
juce::String toUpper (const juce::String& s) { return toJuceString (toUpper (toU32 (s))); }

} // namespace morvanta::text
