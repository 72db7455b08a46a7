// The processor's text: the eight phrases, the language they are parsed in, the word dice.
// Message thread.

#include "processor/MorvantaProcessor.h"

#include "text/WordDice.h"

#include <algorithm>

using namespace morvanta;

bool MorvantaProcessor::isEnglish() const noexcept
{
    return rawValues[(int) P::lang]->load() > 0.5f;
}

int MorvantaProcessor::selectedPhrase() const noexcept
{
    return std::clamp ((int) std::lround (rawValues[(int) P::fras]->load()) - 1, 0, kNumPhrases - 1);
}

void MorvantaProcessor::reparse()
{
    for (int i = 0; i < kNumPhrases; ++i)
        phrases[i].parse (phrases[i].text(), isEnglish());
}

void MorvantaProcessor::followLanguage()
{
    for (int i = 0; i < kNumPhrases; ++i)
        if (phrases[i].needsParse (phrases[i].text(), isEnglish()))
            phrases[i].parse (phrases[i].text(), isEnglish());
}

void MorvantaProcessor::setPhraseText (int slot, const juce::String& newText, bool withUndo)
{
    if (slot < 0 || slot >= kNumPhrases || ! phrases[slot].needsParse (newText, isEnglish()))
        return;

    if (withUndo)
        pushUndo();

    phrases[slot].parse (newText, isEnglish());
}

void MorvantaProcessor::setText (const juce::String& newText, bool withUndo)
{
    setPhraseText (0, newText, withUndo);
}

juce::String MorvantaProcessor::randomText()
{
    return words::randomText (random, isEnglish());
}

juce::String MorvantaProcessor::wordDice (int slot)
{
    auto phrase = randomText();
    setPhraseText (slot, phrase, true);
    return phrase;
}
