#pragma once

#include "text/Phrase.h"

#include <atomic>

namespace morvanta
{

// The one way a parsed phrase crosses from the message thread to the audio thread: a whole copy
// under a spin lock, with a flag so the audio side skips the lock when nothing is new. The phrase
// is plain fixed-size data, so neither side allocates or frees while holding the lock.

// Message thread: may wait for the lock (juce::SpinLock spins, then yields).
inline void publishPhrase (const Phrase& parsed, Phrase& pending, juce::SpinLock& lock,
                           std::atomic<bool>& pendingFlag) noexcept
{
    const juce::SpinLock::ScopedLockType hold (lock);
    pending.copyFrom (parsed);
    // Raised before the lock is released, so a taker that sees it also sees the whole copy.
    pendingFlag.store (true, std::memory_order_release);
}

// Audio thread: never waits. Returns true when a new phrase was taken; a busy lock leaves the flag
// raised for the next block.
inline bool takePendingPhrase (Phrase& playing, const Phrase& pending, juce::SpinLock& lock,
                               std::atomic<bool>& pendingFlag) noexcept
{
    if (! pendingFlag.load (std::memory_order_acquire))
        return false;

    const juce::SpinLock::ScopedTryLockType hold (lock);

    if (! hold.isLocked())
        return false;

    playing.copyFrom (pending);
    pendingFlag.store (false, std::memory_order_release);
    return true;
}

} // namespace morvanta
