#include "text/PhraseSession.h"

#include "text/PhraseHandOff.h"
#include "text/PhraseParser.h"

namespace morvanta
{

bool PhraseSession::needsParse (const juce::String& newText, bool english, Pronunciation pronunciation) const
{
    // The editor asks on every idle tick: only a real change may parse. An empty text is the same
    // empty phrase in every language and pronunciation, so the unused phrase slots never parse.
    if (newText.isEmpty() && currentText.isEmpty() && parseCount.load() != 0)
        return false;

    return newText != currentText || english != lastEnglish || pronunciation != lastPronunciation
        || parseCount.load() == 0;
}

void PhraseSession::parse (const juce::String& newText, bool english, Pronunciation pronunciation)
{
    currentText = newText;
    lastEnglish = english;
    lastPronunciation = pronunciation;
    parsePhrase (currentText, english, pronunciation, scratch, &currentLabels);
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
