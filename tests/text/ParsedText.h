#pragma once

#include "text/PhraseParser.h"

#include <memory>
#include <string>

namespace morvanta::testing
{

// One parsed text with readable views of what the parser made of it.
struct ParsedText
{
    explicit ParsedText (const char* utf8, bool english = false)
        : ParsedText (juce::String::fromUTF8 (utf8), english) {}

    ParsedText (const juce::String& text, bool english)
    {
        parsePhrase (text, english, *phrase, &labels);
    }

    const Phrase& p() const { return *phrase; }
    const Syllable& syllable (int i) const { return phrase->syllables[i]; }

    // Labels separated by spaces.
    std::string labelText() const
    {
        return labels.all().joinIntoString (" ").toStdString();
    }

    // Events as syllable indices, "_" for a rest, "~n" for a stretch, "*" for a stutter.
    std::string events() const
    {
        std::string s;

        for (int i = 0; i < phrase->numEvents; ++i)
        {
            const auto& e = phrase->events[i];
            s += i > 0 ? " " : "";
            s += e.syllable < 0 ? std::string ("_") : std::to_string (e.syllable);
            s += e.stretch > 0 ? "~" + std::to_string (e.stretch) : "";
            s += e.stutter ? "*" : "";
        }

        return s;
    }

    std::unique_ptr<Phrase> phrase = std::make_unique<Phrase>();
    PhraseLabels labels;
};

} // namespace morvanta::testing
