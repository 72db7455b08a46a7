#include "text/PhraseSession.h"

#include "text/PhraseHandOff.h"
#include "text/PhraseParser.h"

namespace morvanta
{

bool PhraseSession::needsParse (const juce::String& newText, bool english) const
{
    // The editor asks on every idle tick: only a real change may parse.
    return newText != currentText || english != lastEnglish || parseCount.load() == 0;
}

void PhraseSession::parse (const juce::String& newText, bool english)
{
    currentText = newText;
    lastEnglish = english;
    parsePhrase (currentText, english, scratch, &currentLabels);
    publish();
}

void PhraseSession::publish()
{
    publishPhrase (scratch, pending, phraseLock, pendingFlag);
    parseCount.fetch_add (1);
}

bool PhraseSession::takeOver() noexcept
{
    return takePendingPhrase (audio, pending, phraseLock, pendingFlag);
}

} // namespace morvanta
