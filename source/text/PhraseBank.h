#pragma once

// The eight phrases of an instance, each a PhraseSession of its own: a song's verse, chorus and
// hook parsed in advance, so the audio thread switches between them by choosing which one plays.
// Phrase 1 (slot 0) is the instance's text as it has always been.

#include "text/PhraseSession.h"

#include <array>

namespace morvanta
{

constexpr int kNumPhrases = 8;

class PhraseBank
{
public:
    // parses: one counter for all slots, bumped after every publish in any of them.
    explicit PhraseBank (std::atomic<int>& parses) noexcept
        : slots { PhraseSession { parses }, PhraseSession { parses }, PhraseSession { parses }, PhraseSession { parses },
                  PhraseSession { parses }, PhraseSession { parses }, PhraseSession { parses }, PhraseSession { parses } }
    {
    }

    static constexpr int clampSlot (int slot) noexcept { return slot < 0 ? 0 : (slot >= kNumPhrases ? kNumPhrases - 1 : slot); }

    PhraseSession& operator[] (int slot) noexcept { return slots[(size_t) clampSlot (slot)]; }
    const PhraseSession& operator[] (int slot) const noexcept { return slots[(size_t) clampSlot (slot)]; }

    // Audio thread: takes over every slot whose lock is free and has something new.
    void takeOver() noexcept
    {
        for (auto& s : slots)
            s.takeOver();
    }

    bool anyPending() const noexcept
    {
        for (const auto& s : slots)
            if (s.isPending())
                return true;

        return false;
    }

private:
    std::array<PhraseSession, kNumPhrases> slots;
};

} // namespace morvanta
