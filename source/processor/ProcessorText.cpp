// The processor's text: the eight phrases, the language and pronunciation they are parsed in, the
// word dice.
// Message thread.

#include "processor/MorvantaProcessor.h"

#include "text/WordDice.h"

#include <algorithm>

using namespace morvanta;

bool MorvantaProcessor::isEnglish() const noexcept
{
    return rawValues[(int) P::lang]->load() > 0.5f;
}

Pronunciation MorvantaProcessor::pronunciation() const noexcept
{
    return rawValues[(int) P::uttal]->load() > 0.5f ? Pronunciation::dictionary : Pronunciation::rules;
}

int MorvantaProcessor::selectedPhrase() const noexcept
{
    return std::clamp ((int) std::lround (rawValues[(int) P::fras]->load()) - 1, 0, kNumPhrases - 1);
}

void MorvantaProcessor::reparse()
{
    for (int i = 0; i < kNumPhrases; ++i)
        phrases[i].parse (phrases[i].text(), isEnglish(), pronunciation());
}

void MorvantaProcessor::followLanguage()
{
    for (int i = 0; i < kNumPhrases; ++i)
        if (phrases[i].needsParse (phrases[i].text(), isEnglish(), pronunciation()))
            phrases[i].parse (phrases[i].text(), isEnglish(), pronunciation());
}

void MorvantaProcessor::setPhraseText (int slot, const juce::String& newText, bool withUndo)
{
    if (slot < 0 || slot >= kNumPhrases || ! phrases[slot].needsParse (newText, isEnglish(), pronunciation()))
        return;

    if (withUndo)
        pushUndo();

    phrases[slot].parse (newText, isEnglish(), pronunciation());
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
