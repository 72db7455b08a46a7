#include "processor/MorvantaProcessor.h"

using namespace morvanta;

void MorvantaProcessor::reparse()
{
    // The letter-to-sound rules are not built yet: every text parses to the empty phrase.
    lastParsedEnglish = apvts.getRawParameterValue ("lang")->load() > 0.5f;
    scratchPhrase.reset();
    labels.clear();
    handOverPhrase();
}

void MorvantaProcessor::handOverPhrase()
{
    {
        // The message thread may wait here; the audio thread only ever tries this lock.
        const juce::SpinLock::ScopedLockType lock (phraseLock);
        pendingPhrase.copyFrom (scratchPhrase);
        phrasePending.store (true, std::memory_order_release);
    }

    parseCount.fetch_add (1);
}
