#include "text/G2p.h"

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
            plain (out, 29, i);
            plain (out, 17, i + 1);
            plain (out, 20, i + 3);
            i += 4;
            continue;
        }

        bool vowelGroup = true;

        if (startsWith (i, U"ee") || startsWith (i, U"ea"))
            long_ (out, 1, i);
        else if (startsWith (i, U"oo"))
            long_ (out, 18, i);
        else if (startsWith (i, U"ou") || startsWith (i, U"ow"))
            { plain (out, 10, i); glide (out, 18, i + 1); }
        else if (startsWith (i, U"oi") || startsWith (i, U"oy"))
            { plain (out, 13, i); glide (out, 1, i + 1); }
        else if (startsWith (i, U"ai") || startsWith (i, U"ay") || startsWith (i, U"ei") || startsWith (i, U"ey"))
            { plain (out, 5, i); glide (out, 1, i + 1); }
        else if (startsWith (i, U"au") || startsWith (i, U"aw"))
            long_ (out, 13, i);
        else if (startsWith (i, U"oa"))
            { plain (out, 13, i); glide (out, 18, i + 1); }
        else if (startsWith (i, U"ue") || startsWith (i, U"ew"))
            long_ (out, 18, i);
        else if (startsWith (i, U"ie") && i == L - 2)
            { plain (out, 10, i); glide (out, 1, i + 1); }
        else if ((startsWith (i, U"er") || startsWith (i, U"ir") || startsWith (i, U"ur")) && ! isVowelAt (i + 2))
            long_ (out, 17, i);
        else if (startsWith (i, U"ar") && ! isVowelAt (i + 2))
            long_ (out, 9, i);
        else if (startsWith (i, U"or") && ! isVowelAt (i + 2))
            long_ (out, 13, i);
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
                    case U'a': plain (out, 6, i); break;
                    case U'e': plain (out, 5, i); break;
                    case U'i': plain (out, 2, i); break;
                    case U'o': plain (out, 14, i); break;
                    case U'u': plain (out, 11, i); break;
                    case U'y':
                        if (i == 0)
                            plain (out, 25, i);
                        else if (i == L - 1 && L < 4)
                            { plain (out, 10, i); glide (out, 1, i); }
                        else
                            plain (out, i == L - 1 ? 1 : 2, i);
                        break;
                    default: plain (out, 17, i); break;
                }
            };

            if (c == U'e' && i == L - 1)
            {
                // A final e is silent, except in the shortest words ("me", "be").
                if (L < 3)
                    plain (out, 5, i);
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
                    case U'a': plain (out, 5, i); glide (out, 1, i); break;
                    case U'i':
                    case U'y': plain (out, 10, i); glide (out, 1, i); break;
                    case U'o': plain (out, 13, i); glide (out, 18, i); break;
                    case U'u': plain (out, 25, i); long_ (out, 18, i); break;
                    default: long_ (out, 1, i); break;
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
            plain (out, 29, i);
        else if (startsWith (i, U"ch"))
            { plain (out, 38, i); plain (out, 29, i); }
        else if (startsWith (i, U"th"))
            plain (out, i == 0 && (startsWith (0, U"the") || startsWith (0, U"this") || startsWith (0, U"that")) ? 35 : 31, i);
        else if (startsWith (i, U"ph"))
            plain (out, 27, i);
        else if (startsWith (i, U"wh"))
            plain (out, 26, i);
        else if (startsWith (i, U"ck"))
            plain (out, 39, i);
        else if (startsWith (i, U"ng"))
            plain (out, 21, i);
        else if (startsWith (i, U"qu"))
            { plain (out, 39, i); plain (out, 26, i + 1); }
        else if (i == 0 && startsWith (0, U"kn"))
            plain (out, 20, i);
        else if (i == 0 && startsWith (0, U"wr"))
            plain (out, 24, i);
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
            case U'b': plain (out, 40, i); break;
            case U'c': plain (out, isFrontVowel ((wchar_t) next) ? 28 : 39, i); break;
            case U'd': plain (out, 41, i); break;
            case U'f': plain (out, 27, i); break;
            case U'g':
                if (i >= 1 && isFrontVowel ((wchar_t) next))
                    { plain (out, 41, i); plain (out, 36, i); }
                else
                    plain (out, 42, i);
                break;
            case U'h': plain (out, 32, i); break;
            case U'j': plain (out, 41, i); plain (out, 36, i); break;
            case U'k':
            case U'q': plain (out, 39, i); break;
            case U'l': plain (out, 22, i); break;
            case U'm': plain (out, 19, i); break;
            case U'n': plain (out, 20, i); break;
            case U'p': plain (out, 37, i); break;
            case U'r': plain (out, 24, i); break;
            case U's': plain (out, isVowelAt (i - 1) && isVowelAt (i + 1) ? 34 : 28, i); break;
            case U't': plain (out, 38, i); break;
            case U'v': plain (out, 33, i); break;
            case U'w': plain (out, 26, i); break;
            case U'x': plain (out, 39, i); plain (out, 28, i); break;
            case U'z': plain (out, 34, i); break;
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
