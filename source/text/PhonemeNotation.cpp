#include "text/PhonemeNotation.h"

#include "text/PhonemeIds.h"

#include <iterator>

namespace morvanta::g2p
{
namespace
{

const char* const names[kNumPhonemes] {
    "_", "i", "ih", "y", "e", "eh", "ae", "oe", "oeh", "aa", "a", "ah", "u", "o", "ao", "ux", "ox", "ax",
    "uh", "m", "n", "ng", "l", "rr", "r", "j", "w", "f", "s", "sh", "tj", "th", "h", "v", "z", "dh",
    "zh", "p", "t", "k", "b", "d", "g"
};

int idOf (const std::string& name) noexcept
{
    for (int i = 0; i < (int) std::size (names); ++i)
        if (name == names[i])
            return i;

    return -1;
}

bool isSpace (char32_t c) noexcept { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

} // namespace

const char* phonemeName (int id) noexcept
{
    return id >= 0 && id < kNumPhonemes ? names[id] : "";
}

bool readNotation (text::U32View inside, Out& out, text::U32& display)
{
    out.clear();
    display.clear();
    size_t i = 0;

    while (i < inside.size())
    {
        if (isSpace (inside[i]))
        {
            ++i;
            continue;
        }

        std::string name;
        char32_t mark = 0;

        for (; i < inside.size() && ! isSpace (inside[i]); ++i)
        {
            char32_t c = inside[i];

            if (c >= U'A' && c <= U'Z')
                c += U'a' - U'A';

            if (mark != 0)
                return false; // a mark is the last character of its name
            if (c == U':' || c == U'.' || c == U'^')
                mark = c;
            else if ((c >= U'a' && c <= U'z') || c == U'_')
                name += (char) c;
            else
                return false;
        }

        const int id = idOf (name);

        if (id < 0 || (mark != 0 && ! isVowelPhoneme (id)))
            return false;

        const bool glide = mark == U'^';

        if (glide && (out.size() == 0 || ! isVowelPhoneme (out.ph.back())))
            return false;

        const unsigned char m = mark == U':' ? markLong : (mark == 0 ? markNone : markShort);
        out.add (id, (int) display.size(), m, glide);
        display.append (name.begin(), name.end());
    }

    return out.size() > 0;
}

std::string notationOf (int id, int mark, bool afterVowel)
{
    std::string s = phonemeName (id);

    if (isVowelPhoneme (id))
    {
        if (mark == markLong)
            s += ':';
        else if (mark == markShort)
            s += afterVowel ? '^' : '.';
    }

    return s;
}

} // namespace morvanta::g2p
