#include "text/G2pSwedishSpoken.h"

#include "text/PhonemeIds.h"

#include <algorithm>
#include <vector>

namespace morvanta::g2p
{
namespace
{

using text::U32View;

constexpr char32_t lengthMark = 0x2d0; // ː

// The symbols a listed pronunciation may use, by phoneme id (index 0, the pause, has none).
constexpr char32_t symbols[kNumPhonemes] = {
    0,     U'i', 0x26a, U'y', U'e', 0x25b, 0xe6,  0xf8,  0x153, 0x251, U'a', 0x28c, U'u', U'o',
    0x254, 0x289, 0x275, 0x259, 0x28a, U'm', U'n', 0x14b, U'l', U'r', 0x279, U'j', U'w',
    U'f', U's', 0x283, 0x255, 0x3b8, U'h', U'v', U'z', 0xf0, 0x292, U'p', U't', U'k', U'b',
    U'd', U'g',
};

int symbolId (char32_t c) noexcept
{
    for (int id = 1; id < kNumPhonemes; ++id)
        if (symbols[id] == c)
            return id;

    return -1;
}

bool endsWith (U32View w, U32View s) noexcept
{
    return w.size() >= s.size() && w.compare (w.size() - s.size(), s.size(), s) == 0;
}

int countVowelLetters (U32View w) noexcept
{
    return (int) std::count_if (w.begin(), w.end(), [] (char32_t c) { return isVowelChar ((wchar_t) c); });
}

const SpokenWord* findListed (U32View word) noexcept
{
    std::size_t count = 0;
    const SpokenWord* list = swedishSpokenWords (count);
    const auto* end = list + count;
    const auto* it = std::lower_bound (list, end, word,
                                       [] (const SpokenWord& e, U32View w) { return U32View (e.word) < w; });
    return it != end && U32View (it->word) == word ? it : nullptr;
}

// A listed pronunciation takes its letter sources from the rules' reading of the same word: the two
// are aligned by edit distance, so the syllable labels split the letters where the rules would.
void alignSources (Out& listed, const Out& rules, int wordLength)
{
    const int n = listed.size();
    const int m = rules.size();

    if (m == 0 || wordLength <= 0)
        return;

    const auto subCost = [&] (int i, int j)
    {
        const int a = listed.ph[(size_t) i];
        const int b = rules.ph[(size_t) j];
        return a == b ? 0 : (isVowelPhoneme (a) == isVowelPhoneme (b) ? 1 : 3);
    };

    std::vector<int> cost ((size_t) ((n + 1) * (m + 1)));
    const auto at = [&] (int i, int j) -> int& { return cost[(size_t) (i * (m + 1) + j)]; };

    for (int i = 0; i <= n; ++i)
        at (i, 0) = 2 * i;
    for (int j = 0; j <= m; ++j)
        at (0, j) = 2 * j;

    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j)
            at (i, j) = std::min ({ at (i - 1, j - 1) + subCost (i - 1, j - 1), at (i - 1, j) + 2, at (i, j - 1) + 2 });

    // Walk back: a listed phoneme paired with a rules phoneme takes its source; one inserted takes
    // the source of the phoneme before it (or after it, at the start).
    std::vector<int> src ((size_t) n, -1);

    for (int i = n, j = m; i > 0;)
    {
        if (j > 0 && at (i, j) == at (i - 1, j - 1) + subCost (i - 1, j - 1))
            src[(size_t) --i] = rules.src[(size_t) --j];
        else if (j > 0 && at (i, j) == at (i, j - 1) + 2)
            --j;
        else
            --i;
    }

    int last = -1;

    for (int i = 0; i < n; ++i)
        if (src[(size_t) i] >= 0)
            last = std::max (last, src[(size_t) i]);
        else
            src[(size_t) i] = last;

    int next = wordLength - 1;

    for (int i = n - 1; i >= 0; --i)
    {
        if (src[(size_t) i] < 0)
            src[(size_t) i] = next;

        // Sources never run backwards, and the first phoneme starts the word.
        next = src[(size_t) i] = std::clamp (std::min (src[(size_t) i], next), 0, wordLength - 1);
    }

    if (n > 0)
        src[0] = 0;

    listed.src.assign (src.begin(), src.end());
}

// Endings whose e is a schwa: what may follow the e up to the end of the word.
bool isSchwaEnding (U32View afterE) noexcept
{
    static constexpr const char32_t* endings[] = {
        U"", U"n", U"r", U"l", U"t", U"s", U"ns", U"rs", U"ls", U"ts", U"rn", U"rna", U"rnas", U"na",
        U"nas", U"rt",
    };

    for (const auto* e : endings)
        if (afterE == U32View (e))
            return true;

    return false;
}

// Where a -tion or -sion ending (with its -en, -er, -erna, -ens forms) begins, or -1.
int tionAt (U32View w) noexcept
{
    for (const U32View tail : { U"", U"en", U"er", U"erna", U"ens" })
    {
        if (w.size() <= tail.size() + 4 || ! endsWith (w, tail))
            continue;

        const U32View e = w.substr (w.size() - tail.size() - 4, 4);

        if ((e == U"tion" || e == U"sion") && countVowelLetters (w) >= 2 + countVowelLetters (tail))
            return (int) (w.size() - tail.size() - 4);
    }

    return -1;
}

// The letter index of the vowel that carries the stress.
int stressedLetter (U32View w)
{
    const int n = (int) w.size();
    const int vowels = countVowelLetters (w);

    const auto vowelAtOrAfter = [&] (int from)
    {
        for (int i = std::max (from, 0); i < n; ++i)
            if (isVowelChar ((wchar_t) w[(size_t) i]))
                return i;
        return -1;
    };

    if (const int t = tionAt (w); t >= 0)
        return t + 2;

    if (vowels >= 3)
        for (const U32View e : { U"erande", U"erade", U"erad", U"erat", U"erar", U"eras", U"era" })
            if (endsWith (w, e))
                return n - (int) e.size();

    if (vowels >= 2)
    {
        for (const U32View e : { U"isten", U"ister", U"ist", U"ismen", U"ism", U"iken", U"ik",
                                 U"\u00f6ren", U"\u00f6rer", U"\u00f6r" })
        {
            // -lik is no loan ending (olik, ovanlik), and -iker is stressed before it (musiker).
            const int at = n - (int) e.size();

            if (endsWith (w, e) && ! (e[1] == U'k' && at > 0 && w[(size_t) at - 1] == U'l'))
                return at;
        }
    }

    if (vowels >= 3 && n > 2 && w.substr (0, 2) == U"be" && ! isVowelChar ((wchar_t) w[2]))
        return vowelAtOrAfter (2);

    if (vowels >= 2 && n > 3 && w.substr (0, 3) == U"f\u00f6r" && w[3] != U'r' && ! isVowelChar ((wchar_t) w[3]))
        return vowelAtOrAfter (3);

    return vowelAtOrAfter (0);
}

int shortVowel (int id, bool wordFinal) noexcept
{
    switch (id)
    {
        case ph::aa:   return ph::a;
        case ph::e:    return ph::eh;
        case ph::i:    return ph::ih;
        case ph::uBar: return ph::oBar;
        case ph::u:    return wordFinal ? ph::u : ph::o;
        default:       return id;
    }
}

Out reduce (U32View w)
{
    Out rules = swedish (w);
    const int n = (int) w.size();

    // -tion and -sion are spoken ʃuːn: the t (or s) and i become one ʃ, the o a long u.
    if (const int t = tionAt (w); t >= 0)
    {
        Out fixed;

        for (int k = 0; k < rules.size(); ++k)
        {
            const int s = rules.src[(size_t) k];

            // The rules read a doubled s before the ending ("passion") as one s from the first.
            const bool doubledS = s == t - 1 && w[(size_t) t] == U's' && w[(size_t) s] == U's';

            if (s == t || doubledS)
                fixed.add (ph::sh, s, markNone, false);
            else if (s == t + 2)
                fixed.add (ph::u, s, markLong, false);
            else if (s != t + 1)
                fixed.add (rules.ph[(size_t) k], s, rules.marks[(size_t) k], false);
        }

        rules = fixed;
    }

    // -ig and -igt lose their g.
    if (n >= 3 && (endsWith (w, U"ig") || endsWith (w, U"igt")) && countVowelLetters (w) >= 2)
    {
        const int g = endsWith (w, U"ig") ? n - 1 : n - 2;
        Out fixed;

        for (int k = 0; k < rules.size(); ++k)
            if (rules.src[(size_t) k] != g)
                fixed.add (rules.ph[(size_t) k], rules.src[(size_t) k], rules.marks[(size_t) k], false);

        rules = fixed;
    }

    // g before n inside the word is ŋ: regn, lugnt, regnbåge.
    for (int k = 0; k < rules.size(); ++k)
    {
        const int s = rules.src[(size_t) k];

        if (rules.ph[(size_t) k] == ph::g && s > 0 && s + 1 < n && w[(size_t) s] == U'g' && w[(size_t) s + 1] == U'n')
            rules.ph[(size_t) k] = (std::uint8_t) ph::ng;
    }

    const int stressed = stressedLetter (w);

    // -het and -skap carry a stress of their own and keep their vowel: frihet, vänskap.
    int keptVowel = -1;

    for (const U32View suffix : { U"het", U"heten", U"heter", U"skap", U"skapen", U"skapet" })
        if (endsWith (w, suffix) && (int) w.size() > (int) suffix.size())
            keptVowel = n - (int) suffix.size() + (suffix[0] == U'h' ? 1 : 2);

    for (int k = 0; k < rules.size(); ++k)
    {
        const int id = rules.ph[(size_t) k];
        const int s = rules.src[(size_t) k];

        if (! isVowelPhoneme (id) || s == stressed || s == keptVowel)
            continue;

        // The endings' e and the e of an unstressed be- are schwas.
        const bool schwa = w[(size_t) s] == U'e'
                        && ((s > stressed && isSchwaEnding (w.substr ((size_t) s + 1))) || (s == 1 && w[0] == U'b' && stressed > 1));

        if (schwa)
            rules.ph[(size_t) k] = (std::uint8_t) ph::schwa;
        else
            rules.ph[(size_t) k] = (std::uint8_t) shortVowel (id, s == n - 1);

        rules.marks[(size_t) k] = markShort;
    }

    return rules;
}

} // namespace

Out readSpokenSound (U32View sound)
{
    Out out;

    for (const char32_t c : sound)
    {
        if (c == lengthMark && out.size() > 0 && isVowelPhoneme (out.ph.back()) && out.marks.back() == markShort)
        {
            out.marks.back() = markLong;
            continue;
        }

        const int id = symbolId (c);

        if (id < 0)
            return {};

        out.add (id, 0, isVowelPhoneme (id) ? markShort : markNone, false);
    }

    return out;
}

Out swedishSpoken (U32View word)
{
    if (const auto* listed = findListed (word))
    {
        Out out = readSpokenSound (listed->sound);
        alignSources (out, swedish (word), (int) word.size());
        return out;
    }

    return reduce (word);
}

} // namespace morvanta::g2p
