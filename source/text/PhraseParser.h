#pragma once

#include "text/Phrase.h"

namespace morvanta
{

// How words become phonemes. rules: the letter-to-sound rules alone, and brackets are marks that
// are dropped. dictionary: English from the pronouncing dictionary, Swedish as it is spoken, and a
// word in square brackets read as phonemes (text/PhonemeNotation.h), or as letters when its
// notation is malformed.
enum class Pronunciation : int { rules = 0, dictionary = 1 };

// Typed text to syllables, events and display labels, with the Swedish rules or, when english is
// set, the English ones. Resets both records first. Any input is accepted: what does not fit the
// record's limits is dropped silently. labels may be null when only the phrase is wanted.
void parsePhrase (const juce::String& text, bool english, Pronunciation pronunciation, Phrase& phrase,
                  PhraseLabels* labels);

// The same with the rules.
void parsePhrase (const juce::String& text, bool english, Phrase& phrase, PhraseLabels* labels);

} // namespace morvanta
