#include "text/G2p.h"
#include "text/PhonemeIds.h"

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
        case U'a':    return isShort ? ph::a : ph::aa;
        case U'e':    return isShort ? ph::eh : ph::e;
        case U'i':    return isShort ? ph::ih : ph::i;
        case U'o':    return isShort ? ph::o : ph::u;
        case U'u':    return isShort ? ph::oBar : ph::uBar;
        case U'y':
        case 0xfc:    return ph::y;                           // ü
        case 0xe9:    return ph::e;                           // é
        case 0xe5:    return ph::o;                           // å
        case 0xe4:    return next == U'r' ? ph::ae : ph::eh;  // ä
        case 0xf6:    return isShort || next == U'r' ? ph::oeOpen : ph::oe; // ö
        default:      return ph::schwa;                       // unreachable for vowel letters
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
            out.add (ph::sh, j, markNone, false);
            j += 3;
        }
        else if (startsWith (j, U"sj") || startsWith (j, U"ch"))
        {
            out.add (ph::sh, j, markNone, false);
            j += 2;
        }
        else if (j == 0 && startsWith (j, U"sk") && isFrontVowel ((wchar_t) at (2)))
        {
            out.add (ph::sh, j, markNone, false);
            j = 2;
        }
        else if (startsWith (j, U"tj") || startsWith (j, U"kj"))
        {
            out.add (ph::tj, j, markNone, false);
            j += 2;
        }
        else if (j == 0 && (startsWith (0, U"gj") || startsWith (0, U"hj") || startsWith (0, U"dj") || startsWith (0, U"lj")))
        {
            out.add (ph::j, j, markNone, false);
            j = 2;
        }
        else if (startsWith (j, U"ng"))
        {
            out.add (ph::ng, j, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"nk"))
        {
            out.add (ph::ng, j, markNone, false);
            out.add (ph::k, j + 1, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"ck"))
        {
            out.add (ph::k, j, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"ph"))
        {
            out.add (ph::f, j, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"th"))
        {
            out.add (ph::t, j, markNone, false);
            j += 2;
        }
        else if (startsWith (j, U"qu"))
        {
            out.add (ph::k, j, markNone, false);
            out.add (ph::v, j + 1, markNone, false);
            j += 2;
        }
        else
        {
            const auto add = [&] (int ph) { out.add (ph, j, markNone, false); };

            switch (c)
            {
                case U'b': add (ph::b); break;
                case U'c': add (isFrontVowel ((wchar_t) next) ? ph::s : ph::k); break;
                case U'd': add (ph::d); break;
                case U'f': add (ph::f); break;
                case U'g':
                    if (j == 0 && isFrontVowel ((wchar_t) next))
                        add (ph::j);
                    else if (j == n - 1 && (at (j - 1) == U'l' || at (j - 1) == U'r'))
                        add (ph::j);
                    else
                        add (ph::g);
                    break;
                case U'h': add (ph::h); break;
                case U'j': add (ph::j); break;
                case U'k': add (j == 0 && isFrontVowel ((wchar_t) next) ? ph::tj : ph::k); break;
                case U'l': add (ph::l); break;
                case U'm': add (ph::m); break;
                case U'n': add (ph::n); break;
                case U'p': add (ph::p); break;
                case U'q': add (ph::k); break;
                case U'r': add (ph::r); break;
                case U's':
                case U'z': add (ph::s); break;
                case U't': add (ph::t); break;
                case U'v':
                case U'w': add (ph::v); break;
                case U'x': add (ph::k); add (ph::s); break;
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
