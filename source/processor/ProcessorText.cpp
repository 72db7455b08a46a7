// The processor's text: parsing, the language and pronunciation it is parsed in, the word dice.
// Message thread.

#include "processor/MorvantaProcessor.h"

#include "text/WordDice.h"

using namespace morvanta;

bool MorvantaProcessor::isEnglish() const noexcept
{
    return rawValues[(int) P::lang]->load() > 0.5f;
}

Pronunciation MorvantaProcessor::pronunciation() const noexcept
{
    return rawValues[(int) P::uttal]->load() > 0.5f ? Pronunciation::dictionary : Pronunciation::rules;
}

void MorvantaProcessor::reparse()
{
    phrases.parse (phrases.text(), isEnglish(), pronunciation());
}

void MorvantaProcessor::setText (const juce::String& newText, bool withUndo)
{
    if (! phrases.needsParse (newText, isEnglish(), pronunciation()))
        return;

    if (withUndo)
        pushUndo();

    phrases.parse (newText, isEnglish(), pronunciation());
}

juce::String MorvantaProcessor::randomText()
{
    return words::randomText (random, isEnglish());
}

juce::String MorvantaProcessor::wordDice()
{
    auto phrase = randomText();
    setText (phrase, true);
    return phrase;
}
