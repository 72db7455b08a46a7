#include "text/EnglishDictionary.h"

#include "text/EnglishDictionaryData.h"
#include "text/PhonemeIds.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace morvanta::g2p
{
namespace arpa
{
const char* name (int code) noexcept
{
    static const char* const names[] { "AA", "AE", "AH", "AO", "AW", "AY", "B", "CH", "D", "DH", "EH", "ER", "EY",
                                       "F", "G", "HH", "IH", "IY", "JH", "K", "L", "M", "N", "NG", "OW", "OY", "P",
                                       "R", "S", "SH", "T", "TH", "UH", "UW", "V", "W", "Y", "Z", "ZH" };
    return code >= 0 && code < count ? names[code] : "";
}
} // namespace arpa

namespace
{

using Codes = std::vector<std::uint8_t>;

// One entry of the table, read in place.
struct Entry
{
    int shared = 0;
    const char* suffix = nullptr;
    int suffixLength = 0;
    const char* codes = nullptr;
    int numCodes = 0;
    int next = 0;
};

Entry readEntry (int at) noexcept
{
    Entry e;
    const char* p = cmu::kData + at;
    e.shared = p[0] - 0x20;
    e.suffixLength = p[1] - 0x20;
    e.suffix = p + 2;
    e.numCodes = p[2 + e.suffixLength] - 0x20;
    e.codes = p + 3 + e.suffixLength;
    e.next = at + 3 + e.suffixLength + e.numCodes;
    return e;
}

bool isVowel (int code) noexcept
{
    switch (code)
    {
        case arpa::AA: case arpa::AE: case arpa::AH: case arpa::AO: case arpa::AW: case arpa::AY: case arpa::EH:
        case arpa::ER: case arpa::EY: case arpa::IH: case arpa::IY: case arpa::OW: case arpa::OY: case arpa::UH:
        case arpa::UW:
            return true;
        default:
            return false;
    }
}

// A last IY with nothing but an ending's consonants after it, as in "happy", "cities", "carried":
// the weak i of an unstressed final syllable.
bool isWeakFinalIy (const Codes& codes, int i) noexcept
{
    if (codes[(size_t) i] != arpa::IY)
        return false;

    for (size_t k = (size_t) i + 1; k < codes.size(); ++k)
        if (codes[k] != arpa::Z && codes[k] != arpa::S && codes[k] != arpa::D && codes[k] != arpa::T)
            return false;

    return true;
}

// The guessed stressed vowel, as an index into codes; -1 when there is no vowel.
int stressedVowel (const Codes& codes) noexcept
{
    int first = -1, vowels = 0;

    for (int i = 0; i < (int) codes.size(); ++i)
        if (isVowel (codes[(size_t) i]))
        {
            first = first < 0 ? i : first;
            ++vowels;
        }

    if (vowels <= 1)
        return first;

    for (int i = 0; i < (int) codes.size(); ++i)
    {
        const int c = codes[(size_t) i];

        if (isVowel (c) && c != arpa::AH && c != arpa::IH && c != arpa::ER && ! isWeakFinalIy (codes, i))
            return i;
    }

    return first;
}

// Which letters a phoneme is commonly spelt with, for the alignment.
bool spelledBy (int ph, char32_t c) noexcept
{
    const auto any = [c] (const char32_t* letters)
    {
        for (; *letters != 0; ++letters)
            if (*letters == c)
                return true;
        return false;
    };

    if (isVowelPhoneme (ph))
        return any (U"aeiouy");

    switch (ph)
    {
        case ph::m: return c == U'm';
        case ph::n: case ph::ng: return c == U'n';
        case ph::l: return c == U'l';
        case ph::englishR: return c == U'r';
        case ph::j: return any (U"yuij");
        case ph::w: return any (U"wuo");
        case ph::f: return any (U"fpg");
        case ph::s: return any (U"scxz");
        case ph::sh: return any (U"scth");
        case ph::th: case ph::dh: return any (U"th");
        case ph::h: return c == U'h';
        case ph::v: return any (U"vf");
        case ph::z: return any (U"zsx");
        case ph::zh: return any (U"sgzjt");
        case ph::p: return c == U'p';
        case ph::t: return any (U"tdc");
        case ph::k: return any (U"ckqxg");
        case ph::b: return c == U'b';
        case ph::d: return any (U"djg");
        case ph::g: return c == U'g';
        default: return false;
    }
}

// Gives every phoneme but the glides a letter, in order, at the least cost: a vowel on a letter that
// does not spell it costs 1, a consonant 2 (consonants are the surer anchors: "people" ends in a
// vowel the spelling puts after its l), a second phoneme on the same letter 0.6, a letter passed
// over (a silent one) 0.1. The glides take the letter after their vowel's when it is a vowel letter, w or y.
void align (Out& out, text::U32View word)
{
    const int L = (int) word.size();
    std::vector<int> heads;

    for (int i = 0; i < out.size(); ++i)
        if (! out.glide[(size_t) i])
            heads.push_back (i);

    const int n = (int) heads.size();

    if (n == 0 || L == 0)
        return;

    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> cost ((size_t) (n * L), inf);
    std::vector<int> from ((size_t) (n * L), -1);

    for (int k = 0; k < n; ++k)
        for (int j = 0; j < L; ++j)
        {
            const int ph = out.ph[(size_t) heads[(size_t) k]];
            const float own = spelledBy (ph, word[(size_t) j]) ? 0.0f : (isVowelPhoneme (ph) ? 1.0f : 2.0f);

            if (k == 0)
            {
                cost[(size_t) j] = own + 0.1f * (float) j;
                continue;
            }

            for (int p = 0; p <= j; ++p)
            {
                const float before = cost[(size_t) ((k - 1) * L + p)];
                const float c = before + own + (p == j ? 0.6f : 0.1f * (float) (j - p - 1));

                if (c < cost[(size_t) (k * L + j)])
                {
                    cost[(size_t) (k * L + j)] = c;
                    from[(size_t) (k * L + j)] = p;
                }
            }
        }

    int j = (int) (std::min_element (cost.begin() + (n - 1) * L, cost.end()) - (cost.begin() + (n - 1) * L));

    for (int k = n - 1; k >= 0; --k)
    {
        out.src[(size_t) heads[(size_t) k]] = j;
        j = k > 0 ? from[(size_t) (k * L + j)] : j;
    }

    for (int i = 1; i < out.size(); ++i)
        if (out.glide[(size_t) i])
        {
            const int before = out.src[(size_t) i - 1];
            const char32_t c = before + 1 < L ? word[(size_t) before + 1] : 0;
            const bool next = isVowelChar ((wchar_t) c) || c == U'w' || c == U'y';
            const int after = i + 1 < out.size() ? out.src[(size_t) i + 1] : L;
            out.src[(size_t) i] = next && before + 1 <= after ? before + 1 : before;
        }
}

bool endsWith (const std::string& s, const char* tail)
{
    const size_t n = std::strlen (tail);
    return s.size() > n && s.compare (s.size() - n, n, tail) == 0;
}

// The stems a word with this ending may come from: the word without it, with a silent e put back
// ("making"), without a doubled last consonant ("running") and with y for i ("cities").
std::vector<std::string> stemsFor (const std::string& word, const char* ending)
{
    std::vector<std::string> stems;
    const std::string stem = word.substr (0, word.size() - std::strlen (ending));

    if (stem.size() < 2)
        return stems;

    stems.push_back (stem);

    if (ending[0] == 'e' || ending[0] == 'i')
        stems.push_back (stem + "e");

    const size_t n = stem.size();

    if (n >= 3 && stem[n - 1] == stem[n - 2] && ! isVowelChar ((wchar_t) stem[n - 1]))
        stems.push_back (stem.substr (0, n - 1));

    if (stem.back() == 'i')
        stems.push_back (stem.substr (0, n - 1) + "y");

    return stems;
}

bool isSibilant (int code) noexcept
{
    return code == arpa::S || code == arpa::Z || code == arpa::SH || code == arpa::ZH || code == arpa::CH || code == arpa::JH;
}

bool isVoiceless (int code) noexcept
{
    return code == arpa::P || code == arpa::T || code == arpa::K || code == arpa::F || code == arpa::TH
        || code == arpa::S || code == arpa::SH || code == arpa::CH;
}

Codes withEnding (Codes stem, const std::string& ending)
{
    const int last = stem.back();
    const auto add = [&stem] (std::initializer_list<std::uint8_t> codes) { stem.insert (stem.end(), codes); };

    if (ending == "s" || ending == "es")
    {
        if (isSibilant (last))
            add ({ arpa::IH, arpa::Z });
        else
            add ({ isVoiceless (last) ? arpa::S : arpa::Z });
    }
    else if (ending == "ed")
    {
        if (last == arpa::T || last == arpa::D)
            add ({ arpa::IH, arpa::D });
        else
            add ({ isVoiceless (last) ? arpa::T : arpa::D });
    }
    else if (ending == "ing") add ({ arpa::IH, arpa::NG });
    else if (ending == "er")  add ({ arpa::ER });
    else if (ending == "est") add ({ arpa::IH, arpa::S, arpa::T });
    else if (ending == "ly")  add ({ arpa::L, arpa::IY });

    return stem;
}

} // namespace

Codes lookUpEnglish (const std::string& word)
{
    if (word.empty())
        return {};

    // The last bucket whose first word is not after the word sought.
    int lo = 0, hi = cmu::kNumBuckets - 1;

    while (lo < hi)
    {
        const int mid = (lo + hi + 1) / 2;
        const Entry e = readEntry ((int) cmu::kBuckets[mid]);

        if (std::string (e.suffix, (size_t) e.suffixLength) <= word)
            lo = mid;
        else
            hi = mid - 1;
    }

    std::string current;
    int at = (int) cmu::kBuckets[lo];

    for (int k = 0; k < cmu::kBucketSize && at < cmu::kDataSize; ++k)
    {
        const Entry e = readEntry (at);
        current.resize ((size_t) e.shared);
        current.append (e.suffix, (size_t) e.suffixLength);

        if (current == word)
        {
            Codes codes;
            for (int i = 0; i < e.numCodes; ++i)
                codes.push_back ((std::uint8_t) (e.codes[i] - 0x30));
            return codes;
        }

        if (current > word)
            break;

        at = e.next;
    }

    return {};
}

Codes pronounceEnglish (const std::string& word)
{
    if (auto codes = lookUpEnglish (word); ! codes.empty())
        return codes;

    // Longer endings first, so that "-es" is not read as "-s" after a stem ending in e.
    for (const char* ending : { "ing", "est", "ed", "er", "ly", "es", "s" })
    {
        if (! endsWith (word, ending) || (std::strcmp (ending, "s") == 0 && endsWith (word, "ss")))
            continue;

        for (const auto& stem : stemsFor (word, ending))
            if (auto codes = lookUpEnglish (stem); ! codes.empty())
                return withEnding (std::move (codes), ending);
    }

    return {};
}

Out fromArpabet (const Codes& codes, text::U32View word)
{
    Out out;
    const int stressed = stressedVowel (codes);

    const auto plain = [&out] (int ph) { out.add (ph, 0, markNone, false); };
    const auto long_ = [&out] (int ph) { out.add (ph, 0, markLong, false); };
    const auto glide = [&out] (int ph) { out.add (ph, 0, markShort, true); };

    for (int i = 0; i < (int) codes.size(); ++i)
    {
        const int next = i + 1 < (int) codes.size() ? codes[(size_t) i + 1] : -1;
        const bool isStressed = i == stressed;

        switch (codes[(size_t) i])
        {
            case arpa::AA: if (next == arpa::R) long_ (ph::aa); else plain (ph::aa); break;
            case arpa::AE: plain (ph::ae); break;
            case arpa::AH: plain (isStressed ? ph::ah : ph::schwa); break;
            case arpa::AO: if (next == arpa::R) long_ (ph::o); else plain (ph::ao); break;
            case arpa::AW: plain (ph::a); glide (ph::uh); break;
            case arpa::AY: plain (ph::a); glide (ph::i); break;
            case arpa::EH: plain (ph::eh); break;
            case arpa::ER: plain (ph::schwa); plain (ph::englishR); break;
            case arpa::EY: plain (ph::eh); glide (ph::i); break;
            case arpa::IH: plain (isStressed || next == arpa::NG ? ph::ih : ph::schwa); break;
            case arpa::IY: if (! isStressed && isWeakFinalIy (codes, i)) plain (ph::i); else long_ (ph::i); break;
            case arpa::OW: plain (ph::o); glide (ph::uh); break;
            case arpa::OY: plain (ph::o); glide (ph::i); break;
            case arpa::UH: plain (ph::uh); break;
            case arpa::UW: long_ (ph::u); break;
            case arpa::B:  plain (ph::b); break;
            case arpa::CH: plain (ph::t); plain (ph::sh); break;
            case arpa::D:  plain (ph::d); break;
            case arpa::DH: plain (ph::dh); break;
            case arpa::F:  plain (ph::f); break;
            case arpa::G:  plain (ph::g); break;
            case arpa::HH: plain (ph::h); break;
            case arpa::JH: plain (ph::d); plain (ph::zh); break;
            case arpa::K:  plain (ph::k); break;
            case arpa::L:  plain (ph::l); break;
            case arpa::M:  plain (ph::m); break;
            case arpa::N:  plain (ph::n); break;
            case arpa::NG: plain (ph::ng); break;
            case arpa::P:  plain (ph::p); break;
            case arpa::R:  plain (ph::englishR); break;
            case arpa::S:  plain (ph::s); break;
            case arpa::SH: plain (ph::sh); break;
            case arpa::T:  plain (ph::t); break;
            case arpa::TH: plain (ph::th); break;
            case arpa::V:  plain (ph::v); break;
            case arpa::W:  plain (ph::w); break;
            case arpa::Y:  plain (ph::j); break;
            case arpa::Z:  plain (ph::z); break;
            case arpa::ZH: plain (ph::zh); break;
            default: break;
        }
    }

    align (out, word);
    return out;
}

Out englishSpoken (text::U32View word)
{
    std::string key;

    for (const char32_t c : word)
    {
        if (c < U'a' || c > U'z')
            return english (word);

        key += (char) c;
    }

    const Codes codes = pronounceEnglish (key);
    return codes.empty() ? english (word) : fromArpabet (codes, word);
}

int englishDictionaryBytes() noexcept
{
    return cmu::kDataSize + cmu::kNumBuckets * (int) sizeof (cmu::kBuckets[0]);
}

int englishDictionaryWords() noexcept
{
    return cmu::kNumWords;
}

} // namespace morvanta::g2p
