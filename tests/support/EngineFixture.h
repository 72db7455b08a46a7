#pragma once

#include "ParamsWith.h"

#include "engine/Engine.h"
#include "engine/Phonemes.h"
#include "text/PhonemeIds.h"

#include <initializer_list>
#include <memory>

// A hand-made phrase for driving the engine without the parser.
struct PhraseBuilder
{
    std::unique_ptr<morvanta::Phrase> phrase = std::make_unique<morvanta::Phrase>();

    // Adds a syllable and an event for it; returns its index.
    int syllable (std::initializer_list<int> phonemes, bool wordStart = true, std::uint8_t stretch = 0,
                  bool stutter = false)
    {
        auto& p = *phrase;
        const int index = p.numSyllables++;
        auto& s = p.syllables[index];
        s.count = 0;

        for (int ph : phonemes)
        {
            if (s.count == 0 || ! morvanta::isVowelPhoneme (s.ph[s.nucleus]))
                if (morvanta::isVowelPhoneme (ph))
                    s.nucleus = s.count;

            s.ph[s.count++] = (std::uint8_t) ph;
        }

        s.wordStart = wordStart;
        s.wordEnd = true;
        s.wordIndex = (std::int16_t) index;
        p.events[p.numEvents++] = { (std::int16_t) index, stretch, stutter };
        return index;
    }

    void gap() { phrase->events[phrase->numEvents++] = { -1, 0, false }; }
};
