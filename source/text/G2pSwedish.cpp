#include "text/G2p.h"

namespace morvanta::g2p
{
namespace
{

// Reading outside the word gives this: no letter, in no class, equal to no letter.
constexpr char32_t none = 0xffffffffu;

int vowelPhoneme (char32_t c, char32_t next, bool isShort) noexcept
{
    switch (c)
    {
        case U'a':    return isShort ? 10 : 9;
        case U'e':    return isShort ? 5 : 4;
        case U'i':    return isShort ? 2 : 1;
        case U'o':    return isShort ? 13 : 12;
        case U'u':    return isShort ? 16 : 15;
        case U'y':
        case 0xfc:    return 3;                                  // ü
        case 0xe9:    return 4;                                  // é
        case 0xe5:    return 13;                                 // å
        case 0xe4:    return next == U'r' ? 6 : 5;               // ä
        case 0xf6:    return isShort || next == U'r' ? 8 : 7;    // ö
        default:      return 17;                                 // unreachable for vowel letters
    }
}

} // namespace

Out swedish (text::U32View w)
{
    Out out;
    const int n = (int) w.size();

    const auto at = [&] (int i) { return i >= 0 && i < n ? w[(size_t) i] : none; };
    const auto startsWith = [&] (int i, text::U32View s)
    {
        return i >= 0 && (size_t) i + s.size() <= w.size() && w.compare ((size_t) i, s.size(), s) == 0;
    };

    int j = 0;

    while (j < n)
    {
        const char32_t c = w[(size_t) j];
        const char32_t next = at (j + 1);

        if (isVowelChar ((wchar_t) c))
        {
            int consonants = 0;

            for (int k = j + 1; k < n && ! isVowelChar ((wchar_t) w[(size_t) k]); ++k)
                ++consonants;

            const bool isShort = startsWith (j + 1, U"ck") || startsWith (j + 1, U"ng")
                              || startsWith (j + 1, U"nk") || consonants >= 2;

            out.add (vowelPhoneme (c, next, isShort), j, isShort ? markShort : markLong, false);
            ++j;
            continue;
        }

        if (startsWith (j, U"skj") || startsWith (j, U"stj") || startsWith (j, U"sch"))
        {
            out.add (29, j, markNone, false);
            j += 3;
        }
        else if (startsWith (j, U"sj") || startsWith (j, U"ch"))
        {
            out.add (29, j, markNone, false);
            j += 2;
        }
        else if (j == 0 && startsWith (j, U"sk") && isFrontVowel ((wchar_t) at (2)))
        {
            out.add (29, j, markNone, false);
            j = 2;
        }
        else if (startsWith (j, U"tj") || startsWith (j, U"kj"))
        {
            out.add (30, j, markNone, false);
            j += 2;
        }
        else if (j == 0 && (startsWith (0, U"gj") || startsWith (0, U"hj") || startsWith (0, U"dj") || startsWith (0, U"lj")))
        {
            out.add (25, j, markNone, false);
            j = 2;
        }
        else if (startsWith (j, U"ng"))
        {
            out.add (21, j, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"nk"))
        {
            out.add (21, j, markNone, false);
            out.add (39, j + 1, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"ck"))
        {
            out.add (39, j, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"ph"))
        {
            out.add (27, j, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"th"))
        {
            out.add (38, j, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"qu"))
        {
            out.add (39, j, markNone, false);
            out.add (33, j + 1, markNone, false);
            j += 2;
        }
        else
        {
            const auto add = [&] (int ph) { out.add (ph, j, markNone, false); };

            switch (c)
            {
                case U'b': add (40); break;
                case U'c': add (isFrontVowel ((wchar_t) next) ? 28 : 39); break;
                case U'd': add (41); break;
                case U'f': add (27); break;
                case U'g':
                    if (j == 0 && isFrontVowel ((wchar_t) next))
                        add (25);
                    else if (j == n - 1 && (at (j - 1) == U'l' || at (j - 1) == U'r'))
                        add (25);
                    else
                        add (42);
                    break;
                case U'h': add (32); break;
                case U'j': add (25); break;
                case U'k': add (j == 0 && isFrontVowel ((wchar_t) next) ? 30 : 39); break;
                case U'l': add (22); break;
                case U'm': add (19); break;
                case U'n': add (20); break;
                case U'p': add (37); break;
                case U'q': add (39); break;
                case U'r': add (23); break;
                case U's':
                case U'z': add (28); break;
                case U't': add (38); break;
                case U'v':
                case U'w': add (33); break;
                case U'x': add (39); add (28); break;
                default: break;
            }

            // A doubled consonant is one phoneme.
            j += next == c ? 2 : 1;
        }
    }

    return out;
}

Out swedish (const juce::String& word)
{
    return swedish (text::toU32 (word));
}

} // namespace morvanta::g2p
