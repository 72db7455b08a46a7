#pragma once

#include <juce_core/juce_core.h>

namespace morvanta::words
{

// The word lists of the word dice, UTF-8, in draw-index order.
const juce::StringArray& sv1();
const juce::StringArray& sv2();
const juce::StringArray& sv3();
const juce::StringArray& en1();
const juce::StringArray& en2();
const juce::StringArray& en3();

// Decoration 0 shouts the phrase, 1 stutters its first word, 2 stretches its last word, 3 keeps it.
juce::String decorate (const juce::String& phrase, int decoration);

// Draws tail, middle, head and decoration from `random`, in that order.
juce::String randomText (juce::Random& random, bool english);

} // namespace morvanta::words
