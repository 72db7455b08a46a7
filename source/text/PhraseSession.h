#pragma once

// The text an instance speaks, from the typed string to the phrase the audio thread plays: the
// text and its labels, the phrase parsed last, and the hand-off of that phrase to the audio side
// (a whole copy under a spin lock, see PhraseHandOff.h).
//
// Threads: the message thread parses and publishes; the audio thread only calls takeOver() and
// playing(), and never waits.

#include "text/Phrase.h"
#include "text/PhraseParser.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace morvanta
{

class PhraseSession
{
public:
    // parses: counted up after each publish, for whoever polls it (the editor).
    explicit PhraseSession (std::atomic<int>& parses) noexcept : parseCount (parses) {}

    // Message thread. Whether parse() would change anything: a new text, language or
    // pronunciation, or nothing parsed yet.
    bool needsParse (const juce::String& newText, bool english, Pronunciation pronunciation) const;

    // Message thread: keeps newText, parses it in the language and pronunciation given and
    // publishes the phrase.
    void parse (const juce::String& newText, bool english, Pronunciation pronunciation);

    // Message thread: publishes the scratch phrase as it stands.
    void publish();

    const juce::String& text() const noexcept { return currentText; }
    const PhraseLabels& labels() const noexcept { return currentLabels; }
    const Phrase& parsed() const noexcept { return scratch; }
    Phrase& scratchForPublishing() noexcept { return scratch; }

    // Audio thread: takes a published phrase over if the lock is free; true when it did.
    bool takeOver() noexcept;
    const Phrase& playing() const noexcept { return audio; }

    bool isPending() const noexcept { return pendingFlag.load(); }
    juce::SpinLock& lock() noexcept { return phraseLock; }

private:
    std::atomic<int>& parseCount;
    juce::String currentText;
    PhraseLabels currentLabels;
    bool lastEnglish = false;
    Pronunciation lastPronunciation = Pronunciation::rules;

    Phrase scratch;
    Phrase pending;
    Phrase audio;
    juce::SpinLock phraseLock;
    std::atomic<bool> pendingFlag { false };
};

} // namespace morvanta
