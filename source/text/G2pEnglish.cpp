#include "text/G2p.h"
#include "text/PhonemeIds.h"

namespace morvanta::g2p
{
namespace
{

// Reading outside the word gives this: no letter, in no class, equal to no letter.
constexpr char32_t none = 0xffffffffu;

// Mark and glide of the three kinds of entry: plain (consonants, short vowels, first part of a
// diphthong), long, and the second part of a diphthong.
void plain (Out& out, int ph, int src)  { out.add (ph, src, markNone, false); }
void long_ (Out& out, int ph, int src)  { out.add (ph, src, markLong, false); }
void glide (Out& out, int ph, int src)  { out.add (ph, src, markShort, true); }

} // namespace

Out english (text::U32View w)
{
    Out out;
    const int L = (int) w.size();

    const auto at = [&] (int i) { return i >= 0 && i < L ? w[(size_t) i] : none; };
    const auto startsWith = [&] (int i, text::U32View s)
    {
        return i >= 0 && (size_t) i + s.size() <= w.size() && w.compare ((size_t) i, s.size(), s) == 0;
    };
    const auto isVowelAt = [&] (int i) { return isVowelChar ((wchar_t) at (i)); };

    int i = 0;

    while (i < L)
    {
        const char32_t c = w[(size_t) i];
        const char32_t next = at (i + 1);

        // Vowel groups, tried at every position.
        if (startsWith (i, U"tion"))
        {
            plain (out, ph::sh, i);
            plain (out, ph::schwa, i + 1);
            plain (out, ph::n, i + 3);
            i += 4;
            continue;
        }

        bool vowelGroup = true;

        if (startsWith (i, U"ee") || startsWith (i, U"ea"))
            long_ (out, ph::i, i);
        else if (startsWith (i, U"oo"))
            long_ (out, ph::uh, i);
        else if (startsWith (i, U"ou") || startsWith (i, U"ow"))
            { plain (out, ph::a, i); glide (out, ph::uh, i + 1); }
        else if (startsWith (i, U"oi") || startsWith (i, U"oy"))
            { plain (out, ph::o, i); glide (out, ph::i, i + 1); }
        else if (startsWith (i, U"ai") || startsWith (i, U"ay") || startsWith (i, U"ei") || startsWith (i, U"ey"))
            { plain (out, ph::eh, i); glide (out, ph::i, i + 1); }
        else if (startsWith (i, U"au") || startsWith (i, U"aw"))
            long_ (out, ph::o, i);
        else if (startsWith (i, U"oa"))
            { plain (out, ph::o, i); glide (out, ph::uh, i + 1); }
        else if (startsWith (i, U"ue") || startsWith (i, U"ew"))
            long_ (out, ph::uh, i);
        else if (startsWith (i, U"ie") && i == L - 2)
            { plain (out, ph::a, i); glide (out, ph::i, i + 1); }
        else if ((startsWith (i, U"er") || startsWith (i, U"ir") || startsWith (i, U"ur")) && ! isVowelAt (i + 2))
            long_ (out, ph::schwa, i);
        else if (startsWith (i, U"ar") && ! isVowelAt (i + 2))
            long_ (out, ph::aa, i);
        else if (startsWith (i, U"or") && ! isVowelAt (i + 2))
            long_ (out, ph::o, i);
        else
            vowelGroup = false;

        if (vowelGroup)
        {
            i += 2;
            continue;
        }

        if (isVowelChar ((wchar_t) c))
        {
            const auto shortVowel = [&]
            {
                switch (c)
                {
                    case U'a': plain (out, ph::ae, i); break;
                    case U'e': plain (out, ph::eh, i); break;
                    case U'i': plain (out, ph::ih, i); break;
                    case U'o': plain (out, ph::ao, i); break;
                    case U'u': plain (out, ph::ah, i); break;
                    case U'y':
                        if (i == 0)
                            plain (out, ph::j, i);
                        else if (i == L - 1 && L < 4)
                            { plain (out, ph::a, i); glide (out, ph::i, i); }
                        else
                            plain (out, i == L - 1 ? ph::i : ph::ih, i);
                        break;
                    default: plain (out, ph::schwa, i); break;
                }
            };

            if (c == U'e' && i == L - 1)
            {
                // A final e is silent, except in the shortest words ("me", "be").
                if (L < 3)
                    plain (out, ph::eh, i);
            }
            else if (L < 3)
            {
                shortVowel();
            }
            else if (i == L - 3 && ! isVowelAt (i + 1) && next != U'r' && at (L - 1) == U'e')
            {
                // Magic e: the vowel before a single consonant and a final e says its name.
                switch (c)
                {
                    case U'a': plain (out, ph::eh, i); glide (out, ph::i, i); break;
                    case U'i':
                    case U'y': plain (out, ph::a, i); glide (out, ph::i, i); break;
                    case U'o': plain (out, ph::o, i); glide (out, ph::uh, i); break;
                    case U'u': plain (out, ph::j, i); long_ (out, ph::uh, i); break;
                    default: long_ (out, ph::i, i); break;
                }
            }
            else
            {
                shortVowel();
            }

            ++i;
            continue;
        }

        // Consonant groups.
        bool consonantGroup = true;

        if (startsWith (i, U"sh"))
            plain (out, ph::sh, i);
        else if (startsWith (i, U"ch"))
            { plain (out, ph::t, i); plain (out, ph::sh, i); }
        else if (startsWith (i, U"th"))
            plain (out, i == 0 && (startsWith (0, U"the") || startsWith (0, U"this") || startsWith (0, U"that")) ? ph::dh : ph::th, i);
        else if (startsWith (i, U"ph"))
            plain (out, ph::f, i);
        else if (startsWith (i, U"wh"))
            plain (out, ph::w, i);
        else if (startsWith (i, U"ck"))
            plain (out, ph::k, i);
        else if (startsWith (i, U"ng"))
            plain (out, ph::ng, i);
        else if (startsWith (i, U"qu"))
            { plain (out, ph::k, i); plain (out, ph::w, i + 1); }
        else if (i == 0 && startsWith (0, U"kn"))
            plain (out, ph::n, i);
        else if (i == 0 && startsWith (0, U"wr"))
            plain (out, ph::englishR, i);
        else if (startsWith (i, U"gh"))
            {} // silent
        else
            consonantGroup = false;

        if (consonantGroup)
        {
            i += 2;
            continue;
        }

        switch (c)
        {
            case U'b': plain (out, ph::b, i); break;
            case U'c': plain (out, isFrontVowel ((wchar_t) next) ? ph::s : ph::k, i); break;
            case U'd': plain (out, ph::d, i); break;
            case U'f': plain (out, ph::f, i); break;
            case U'g':
                if (i >= 1 && isFrontVowel ((wchar_t) next))
                    { plain (out, ph::d, i); plain (out, ph::zh, i); }
                else
                    plain (out, ph::g, i);
                break;
            case U'h': plain (out, ph::h, i); break;
            case U'j': plain (out, ph::d, i); plain (out, ph::zh, i); break;
            case U'k':
            case U'q': plain (out, ph::k, i); break;
            case U'l': plain (out, ph::l, i); break;
            case U'm': plain (out, ph::m, i); break;
            case U'n': plain (out, ph::n, i); break;
            case U'p': plain (out, ph::p, i); break;
            case U'r': plain (out, ph::englishR, i); break;
            case U's': plain (out, isVowelAt (i - 1) && isVowelAt (i + 1) ? ph::z : ph::s, i); break;
            case U't': plain (out, ph::t, i); break;
            case U'v': plain (out, ph::v, i); break;
            case U'w': plain (out, ph::w, i); break;
            case U'x': plain (out, ph::k, i); plain (out, ph::s, i); break;
            case U'z': plain (out, ph::z, i); break;
            default: break;
        }

        // A doubled consonant is one phoneme.
        i += next == c ? 2 : 1;
    }

    return out;
}

Out english (const juce::String& word)
{
    return english (text::toU32 (word));
}

} // namespace morvanta::g2p
