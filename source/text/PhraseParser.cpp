#include "text/PhraseParser.h"

#include "text/CaseFold.h"
#include "text/EnglishDictionary.h"
#include "text/G2p.h"
#include "text/G2pSwedishSpoken.h"
#include "text/PhonemeIds.h"
#include "text/PhonemeNotation.h"

#include <algorithm>

namespace morvanta
{
namespace
{

using text::U32;
using text::U32View;

// Line breaks, tabs, every other control character and the Unicode spaces a pasted page brings
// (no-break, thin, ideographic, zero-width, byte-order mark) all separate words like a space.
bool isSeparator (char32_t c) noexcept
{
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200b)
        || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

bool isPauseMark (char32_t c) noexcept { return c == U'-' || c == U',' || c == U'.'; }

// The marks a word carries wherever they stand in it.
bool isWordMark (char32_t c) noexcept { return c == U'!' || c == U'*' || c == U'?' || c == U'~'; }

// Marks and quoting, never spoken. The typographic quotes go too: left in, a closing quote would
// count as a consonant and shorten the vowel before it.
bool isStripped (char32_t c) noexcept
{
    switch (c)
    {
        case U'!': case U'*': case U'?': case U'~': case U';': case U':': case U'"': case U'\'':
        case U'(': case U')': case U'[': case U']': case U'{': case U'}':
        case 0x2018: case 0x2019: case 0x201a: case 0x201c: case 0x201d: case 0x201e:  // ‘ ’ ‚ “ ” „
        case 0xab: case 0xbb: case 0x2039: case 0x203a:                                // « » ‹ ›
            return true;
        default:
            return false;
    }
}

struct WordMarks
{
    bool hard = false;
    bool stutter = false;
    bool question = false;
    int tildes = 0;
};

class PhraseBuilder
{
public:
    PhraseBuilder (Phrase& p, PhraseLabels* l, bool isEnglish, bool isDictionary, bool isMixedCase)
        : phrase (p), labels (l), english (isEnglish), dictionary (isDictionary), mixedCase (isMixedCase) {}

    // Text with no sounds in brackets: pause marks become tokens, everything invisible separates.
    void text (U32View input)
    {
        U32 spaced;
        spaced.reserve (input.size() + input.size() / 2);

        for (const char32_t c : input)
        {
            if (isSeparator (c))
            {
                spaced += U' ';
            }
            else if (isPauseMark (c))
            {
                spaced += U' ';
                spaced += c;
                spaced += U' ';
            }
            else
            {
                spaced += c;
            }
        }

        for (size_t start = 0; start < spaced.size();)
        {
            const size_t end = std::min (spaced.find (U' ', start), spaced.size());

            if (end > start)
                token (U32View (spaced.data() + start, end - start));

            start = end + 1;
        }
    }

    // A word of sounds typed directly: [inside] with the word marks around it. Malformed notation
    // is read as the letters it holds, as if the brackets were not there.
    void soundsWord (U32View whole, U32View inside)
    {
        g2p::Out out;
        U32 display;

        if (! g2p::readNotation (inside, out, display))
        {
            text (whole);
            return;
        }

        // Valid notation holds no marks: those in whole stand around the brackets.
        WordMarks marks;
        for (const char32_t c : whole)
            addMark (marks, c);

        spokenWord (display, out, marks, true);

        if (marks.question)
            addGap();
    }

    void token (U32View raw)
    {
        if (raw.size() == 1 && isPauseMark (raw[0]))
        {
            addGap();
            return;
        }

        WordMarks marks;
        U32 clean;
        clean.reserve (raw.size());

        for (const char32_t c : raw)
        {
            addMark (marks, c);

            if (! isStripped (c))
                clean += c;
        }

        const U32 lower = text::toLower (clean);

        // Shouting: a word in capitals among lower-case text. A text typed all in capitals shouts
        // nowhere, and neither do single letters or words without letters.
        if (mixedCase && clean.size() >= 2 && clean == text::toUpper (clean) && clean != lower)
            marks.hard = true;

        const U32 spoken = g2p::digitsToWords (lower, english);

        if (spoken.empty())
            return;

        std::vector<U32View> words;

        for (size_t start = 0; start < spoken.size();)
        {
            const size_t end = std::min (spoken.find (U' ', start), spoken.size());

            if (end > start)
                words.emplace_back (spoken.data() + start, end - start);

            start = end + 1;
        }

        for (size_t w = 0; w < words.size(); ++w)
            spokenWord (words[w], lettersToSounds (words[w]), marks, w + 1 == words.size());

        // A question ends with a rest.
        if (marks.question)
            addGap();
    }

private:
    static void addMark (WordMarks& marks, char32_t c) noexcept
    {
        marks.hard |= c == U'!';
        marks.stutter |= c == U'*';
        marks.question |= c == U'?';
        marks.tildes += c == U'~' ? 1 : 0;
    }

    g2p::Out lettersToSounds (U32View word) const
    {
        if (dictionary)
            return english ? g2p::englishSpoken (word) : g2p::swedishSpoken (word);

        return english ? g2p::english (word) : g2p::swedish (word);
    }

    void addGap()
    {
        if (! truncated && phrase.numEvents < kMaxEvents)
            phrase.events[phrase.numEvents++] = PhraseEvent { -1, 0, false };
    }

    void spokenWord (U32View word, const g2p::Out& out, const WordMarks& marks, bool lastOfToken)
    {
        const int n = out.size();

        if (n == 0)
            return;

        const int wordIndex = phrase.numWords++;

        // Syllable starts: a nucleus is a vowel that is not the tail of a diphthong. Between two
        // nuclei one consonant opens the next syllable; of two or more, the first closes the previous.
        starts.clear();
        starts.push_back (0);
        int previous = -1;

        for (int i = 0; i < n; ++i)
        {
            if (out.glide[(size_t) i] || ! isVowelPhoneme (out.ph[(size_t) i]))
                continue;

            if (previous >= 0)
            {
                int e = previous;

                while (e + 1 < n && out.glide[(size_t) e + 1])
                    ++e;

                const int consonants = i - e - 1;
                starts.push_back (consonants >= 2 ? e + 2 : e + 1);
            }

            previous = i;
        }

        const int numSyl = (int) starts.size();

        for (int k = 0; k < numSyl; ++k)
        {
            // Past the limit the rest of the text is dropped whole, its rests included: they belong
            // to words that are no longer there.
            if (truncated || phrase.numSyllables >= kMaxSyllables)
            {
                truncated = true;
                return;
            }

            const int first = starts[(size_t) k];
            const int end = k + 1 < numSyl ? starts[(size_t) k + 1] : n;
            const int index = phrase.numSyllables;

            Syllable& s = phrase.syllables[index];
            s.wordIndex = (std::int16_t) wordIndex;
            s.wordStart = k == 0;
            s.wordEnd = k == numSyl - 1;
            s.emphasis = marks.hard && k == 0;
            s.question = marks.question && k == numSyl - 1;

            const int count = std::min (end - first, kMaxPhonemesPerSyllable);
            s.count = (std::uint8_t) count;
            s.nucleus = 0;
            bool foundVowel = false;

            for (int p = 0; p < count; ++p)
            {
                const auto ph = out.ph[(size_t) (first + p)];
                s.ph[p] = (std::uint8_t) std::min<int> (ph, kMaxPhonemeId);
                s.marks[p] = out.marks[(size_t) (first + p)];

                if (! foundVowel && isVowelPhoneme (ph))
                {
                    s.nucleus = (std::uint8_t) p;
                    foundVowel = true;
                }
            }

            if (labels != nullptr)
                labels->add (labelFor (word, out, first, k + 1 < numSyl ? out.src[(size_t) end] : (int) word.size()));

            if (phrase.numEvents < kMaxEvents)
            {
                const bool stretched = lastOfToken && k == numSyl - 1;
                phrase.events[phrase.numEvents++] = PhraseEvent {
                    (std::int16_t) index,
                    (std::uint8_t) (stretched ? std::min (marks.tildes, 7) : 0),
                    marks.stutter && k == 0
                };
            }

            ++phrase.numSyllables;
        }
    }

    // The letters the syllable came from, at least one, in capitals. The locale-free upper-casing
    // covers all of Latin-1, so å ä ö é ü become Å Ä Ö É Ü with the rest.
    static juce::String labelFor (U32View word, const g2p::Out& out, int firstPhoneme, int endLetter)
    {
        const int length = (int) word.size();
        const int begin = std::clamp ((int) out.src[(size_t) firstPhoneme], 0, length - 1);
        const int end = std::clamp (endLetter, begin + 1, length);
        return text::toJuceString (text::toUpper (word.substr ((size_t) begin, (size_t) (end - begin))));
    }

    Phrase& phrase;
    PhraseLabels* labels;
    const bool english;
    const bool dictionary;
    const bool mixedCase;
    bool truncated = false;
    std::vector<int> starts;
};

} // namespace

void parsePhrase (const juce::String& input, bool english, Pronunciation pronunciation, Phrase& phrase,
                  PhraseLabels* labels)
{
    phrase.reset();

    if (labels != nullptr)
        *labels = PhraseLabels(); // releases the old labels' storage, not only their contents

    const U32 decoded = text::toU32 (input);
    const bool mixedCase = decoded != text::toUpper (decoded);
    const bool dictionary = pronunciation == Pronunciation::dictionary;
    PhraseBuilder builder (phrase, labels, english, dictionary, mixedCase);

    if (! dictionary)
    {
        builder.text (decoded);
        return;
    }

    // Sounds in brackets are a word of their own, with the marks directly before and after them;
    // the spaces inside separate the sounds, not words.
    const U32View all (decoded);
    size_t done = 0;

    while (done < all.size())
    {
        const size_t close = all.find (U']', all.find (U'[', done));

        if (close == U32View::npos)
            break;

        const size_t open = all.rfind (U'[', close);
        size_t begin = open, end = close + 1;

        while (begin > done && isWordMark (all[begin - 1]))
            --begin;

        while (end < all.size() && isWordMark (all[end]))
            ++end;

        builder.text (all.substr (done, begin - done));
        builder.soundsWord (all.substr (begin, end - begin), all.substr (open + 1, close - open - 1));
        done = end;
    }

    builder.text (all.substr (done));
}

void parsePhrase (const juce::String& input, bool english, Phrase& phrase, PhraseLabels* labels)
{
    parsePhrase (input, english, Pronunciation::rules, phrase, labels);
}

} // namespace morvanta
