#include "processor/MorvantaProcessor.h"

#include "text/PhraseHandOff.h"
#include "text/PhraseParser.h"

using namespace morvanta;

void MorvantaProcessor::reparse()
{
    const bool english = rawValues[(int) P::lang]->load() > 0.5f;
    lastParsedEnglish = english;
    parsePhrase (text, english, scratchPhrase, &labels);
    handOverPhrase();
}

void MorvantaProcessor::setText (const juce::String& newText, bool withUndo)
{
    const bool english = rawValues[(int) P::lang]->load() > 0.5f;

    // The editor calls this on every idle tick: only a real change may parse or add an undo step.
    if (newText == text && english == lastParsedEnglish && parseCount.load() != 0)
        return;

    if (withUndo)
        pushUndo();

    text = newText;
    reparse();
}

void MorvantaProcessor::handOverPhrase()
{
    publishPhrase (scratchPhrase, pendingPhrase, phraseLock, phrasePending);
    parseCount.fetch_add (1);
}
