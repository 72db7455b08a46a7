#pragma once

#include "text/Phrase.h"

namespace morvanta
{

// Typed text to syllables, events and display labels, with the Swedish rules or, when english is
// set, the English ones. Resets both records first. Any input is accepted: what does not fit the
// record's limits is dropped silently. labels may be null when only the phrase is wanted.
void parsePhrase (const juce::String& text, bool english, Phrase& phrase, PhraseLabels* labels);

} // namespace morvanta
