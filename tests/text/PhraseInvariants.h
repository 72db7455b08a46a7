#pragma once

#include "engine/Phonemes.h"
#include "text/Phrase.h"

#include <string>

namespace morvanta::testing
{

// What every parse must leave behind, whatever the text: counts within the limits, no stray
// indices, the empty state past the counts, one label and (while there is room) one event per
// syllable. Returns the first violation found, or an empty string. Shared by the unit tests and
// the fuzz target.
inline std::string phraseViolation (const Phrase& p, const PhraseLabels* labels)
{
    const auto fail = [] (const std::string& what, int i) { return what + " at " + std::to_string (i); };

    if (p.numSyllables < 0 || p.numSyllables > kMaxSyllables)
        return fail ("numSyllables out of range", p.numSyllables);

    if (p.numEvents < 0 || p.numEvents > kMaxEvents)
        return fail ("numEvents out of range", p.numEvents);

    if (p.numWords < 0)
        return fail ("negative numWords", p.numWords);

    if (labels != nullptr && labels->size() != p.numSyllables)
        return fail ("label count differs from syllable count", labels->size());

    int previousWord = -1;

    for (int i = 0; i < p.numSyllables; ++i)
    {
        const Syllable& s = p.syllables[i];

        if (s.count < 1 || s.count > kMaxPhonemesPerSyllable)
            return fail ("syllable phoneme count", i);

        if (s.nucleus >= s.count)
            return fail ("nucleus past the phonemes", i);

        for (int k = 0; k < s.count; ++k)
        {
            if (s.ph[k] > kMaxPhonemeId)
                return fail ("phoneme id above the inventory", i);

            if (s.marks[k] > 2)
                return fail ("unknown length mark", i);
        }

        if (s.wordIndex >= p.numWords || (s.wordIndex != previousWord && s.wordIndex != previousWord + 1))
            return fail ("word index skips, goes back or exceeds numWords", i);

        if (s.wordStart != (s.wordIndex != previousWord))
            return fail ("wordStart does not match the word index", i);

        if (i + 1 < p.numSyllables && s.wordEnd != (p.syllables[i + 1].wordIndex != s.wordIndex))
            return fail ("wordEnd does not match the next word index", i);

        if (s.emphasis && ! s.wordStart)
            return fail ("emphasis off a word's first syllable", i);

        if (s.question && ! s.wordEnd)
            return fail ("question off a word's last syllable", i);

        if (labels != nullptr && (*labels)[i].isEmpty())
            return fail ("empty label", i);

        previousWord = s.wordIndex;
    }

    int nextSyllable = 0;

    for (int i = 0; i < p.numEvents; ++i)
    {
        const PhraseEvent& e = p.events[i];

        if (e.syllable < -1 || e.syllable >= p.numSyllables)
            return fail ("event syllable out of range", i);

        if (e.stretch > 7)
            return fail ("stretch above 7", i);

        if (e.syllable < 0 && (e.stretch != 0 || e.stutter))
            return fail ("a rest carries a mark", i);

        if (e.syllable < 0)
            continue;

        if (e.syllable != nextSyllable++)
            return fail ("syllable events out of order", i);

        if (e.stretch > 0 && ! p.syllables[e.syllable].wordEnd)
            return fail ("stretch off a word's last syllable", i);

        if (e.stutter && ! p.syllables[e.syllable].wordStart)
            return fail ("stutter off a word's first syllable", i);
    }

    if (p.numEvents < kMaxEvents && nextSyllable != p.numSyllables)
        return fail ("a syllable without an event while events had room", nextSyllable);

    for (int i = p.numSyllables; i < kMaxSyllables; ++i)
        if (p.syllables[i].count != 0 || p.syllables[i].wordIndex != 0)
            return fail ("unused syllable not empty", i);

    for (int i = p.numEvents; i < kMaxEvents; ++i)
        if (p.events[i].syllable != -1 || p.events[i].stretch != 0 || p.events[i].stutter)
            return fail ("unused event not a plain rest", i);

    return {};
}

} // namespace morvanta::testing
