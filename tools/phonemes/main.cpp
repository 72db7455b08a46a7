// morvanta-phonemes: shows what the pronunciation and the phrase parser make of a text.
//
//   morvanta-phonemes [--lang sv|en] [--rules|--dictionary] [--json|--notation] TEXT...
//   morvanta-phonemes [--lang sv|en] [--rules|--dictionary] [--json|--notation] --lines FILE
//   (FILE "-" reads standard input)
#include "engine/Phonemes.h"
#include "params/ParamTable.h"
#include "text/PhonemeIds.h"
#include "text/PhonemeNotation.h"
#include "text/PhraseParser.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace morvanta;

namespace
{

constexpr const char* usage =
    "usage: morvanta-phonemes [--lang sv|en] [--rules|--dictionary] [--json|--notation] TEXT...\n"
    "       morvanta-phonemes [--lang sv|en] [--rules|--dictionary] [--json|--notation] --lines FILE\n"
    "Shows the syllables, phonemes, labels and events the parser makes of TEXT, or of every line of\n"
    "the UTF-8 file FILE (\"-\" for standard input), one output line per input line.\n"
    "--rules reads with the letter-to-sound rules (UTTAL Regler), --dictionary with the pronouncing\n"
    "dictionary and sounds in brackets (UTTAL Ordbok); the default is UTTAL's default.\n"
    "--notation prints each spoken word as sounds in brackets, \"-\" for each rest, ready to be\n"
    "typed back as text in Ordbok.\n";

// What a new instance does: UTTAL's default.
bool dictionaryByDefault()
{
    return paramDef (P::uttal).defaultValue > 0.5f;
}

struct Options
{
    bool english = false;
    bool dictionary = dictionaryByDefault();
    bool json = false;
    bool notation = false;
    bool lines = false;
    std::string file;
    std::string text;
};

bool parseArguments (int argc, char** argv, Options& options)
{
    std::vector<std::string> words;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--json" && ! options.notation)
            options.json = true;
        else if (arg == "--notation" && ! options.json)
            options.notation = true;
        else if (arg == "--rules")
            options.dictionary = false;
        else if (arg == "--dictionary")
            options.dictionary = true;
        else if (arg == "--lang" && i + 1 < argc && (std::string (argv[i + 1]) == "sv" || std::string (argv[i + 1]) == "en"))
            options.english = std::string (argv[++i]) == "en";
        else if (arg == "--lines" && i + 1 < argc)
            options.lines = true, options.file = argv[++i];
        else if (arg == "--")
            words.insert (words.end(), argv + i + 1, argv + argc), i = argc;
        else if (arg.size() > 1 && arg.rfind ("--", 0) == 0)
            return false;
        else
            words.push_back (arg);
    }

    if (options.lines == ! words.empty())
        return false;

    for (size_t i = 0; i < words.size(); ++i)
        options.text += (i > 0 ? " " : "") + words[i];

    return true;
}

juce::String fromBytes (const std::string& bytes)
{
    // Verbatim: the parser itself replaces whatever is not valid UTF-8.
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

// One phoneme as a symbol with its mark. Mark 2 is a Swedish short vowel but an English glide.
std::string phonemeText (int ph, int mark, bool english)
{
    const std::string symbol = phSymbol (ph);

    if (mark == 1)
        return symbol + "\xcb\x90";                                     // ː
    if (mark == 2)
        return english ? "(" + symbol + ")" : symbol + "\xcb\x98";      // ˘

    return symbol;
}

std::string phonemesText (const Syllable& s, bool english)
{
    std::string out;

    for (int k = 0; k < s.count; ++k)
        out += (k > 0 ? " " : "") + phonemeText (s.ph[k], s.marks[k], english);

    return out;
}

std::string padded (const std::string& s, size_t width)
{
    const auto shown = (size_t) juce::CharPointer_UTF8 (s.c_str()).length();
    return s + std::string (shown < width ? width - shown : 1, ' ');
}

std::string eventText (const Phrase& p, const PhraseLabels& labels, const PhraseEvent& e, bool withPhonemes, bool english)
{
    if (e.syllable < 0)
        return "_";

    const Syllable& s = p.syllables[e.syllable];
    std::string out = e.stutter ? "*" : "";
    out += s.emphasis ? "!" : "";
    out += withPhonemes ? labels[e.syllable].toStdString() + "[" + phonemesText (s, english) + "]"
                        : std::to_string (e.syllable);
    out += s.question ? "?" : "";
    out += e.stretch > 0 ? "~" + std::to_string (e.stretch) : "";
    return out;
}

// Every spoken word as sounds in brackets, in the order the events play them, "-" for a rest.
std::string notationLine (const Phrase& p)
{
    std::string out;
    int lastWord = -1;

    const auto wordNotation = [&p] (int word)
    {
        std::string w = "[";

        for (int i = 0; i < p.numSyllables; ++i)
        {
            const Syllable& s = p.syllables[i];

            if (s.wordIndex != word)
                continue;

            for (int k = 0; k < s.count; ++k)
            {
                const bool afterVowel = k > 0 && isVowelPhoneme (s.ph[k - 1]);
                w += (w.size() > 1 ? " " : "") + g2p::notationOf (s.ph[k], s.marks[k], afterVowel);
            }
        }

        return w + "]";
    };

    for (int i = 0; i < p.numEvents; ++i)
    {
        const PhraseEvent& e = p.events[i];
        std::string piece;

        if (e.syllable < 0)
            piece = "-";
        else if (p.syllables[e.syllable].wordIndex != lastWord)
            piece = wordNotation (lastWord = p.syllables[e.syllable].wordIndex);

        if (! piece.empty())
            out += (out.empty() ? "" : " ") + piece;
    }

    return out;
}

void printBreakdown (const std::string& source, const Phrase& p, const PhraseLabels& labels, bool english, bool dictionary)
{
    std::printf ("\"%s\"  %s, %s: %d words, %d syllables, %d events\n", source.c_str(), english ? "English" : "Swedish",
                 dictionary ? "dictionary" : "rules", p.numWords, p.numSyllables, p.numEvents);

    if (p.numSyllables > 0)
        std::printf ("   #  %s%s%sflags\n", padded ("label", 10).c_str(), padded ("phonemes", 26).c_str(), padded ("word", 6).c_str());

    for (int i = 0; i < p.numSyllables; ++i)
    {
        const Syllable& s = p.syllables[i];
        std::string flags;
        flags += s.wordStart ? "start " : "";
        flags += s.wordEnd ? "end " : "";
        flags += s.emphasis ? "hard " : "";
        flags += s.question ? "question " : "";
        flags += "nucleus " + std::to_string (s.nucleus);

        std::printf ("%4d  %s%s%s%s\n", i, padded (labels[i].toStdString(), 10).c_str(),
                     padded (phonemesText (s, english), 26).c_str(), padded (std::to_string (s.wordIndex), 6).c_str(),
                     flags.c_str());
    }

    std::string events;

    for (int i = 0; i < p.numEvents; ++i)
        events += (i > 0 ? " " : "") + eventText (p, labels, p.events[i], false, english);

    std::printf ("events: %s\n", events.empty() ? "(none)" : events.c_str());
    std::printf ("notation: %s\n", notationLine (p).c_str());
    std::printf ("legend: %s\n", english ? "\xcb\x90 long, (x) second part of a diphthong, _ rest, * stutter, ! hard, ? question, ~n stretch"
                                         : "\xcb\x90 long, \xcb\x98 short, _ rest, * stutter, ! hard, ? question, ~n stretch");
}

void printOneLine (const Phrase& p, const PhraseLabels& labels, bool english)
{
    std::string out;

    for (int i = 0; i < p.numEvents; ++i)
        out += (i > 0 ? " " : "") + eventText (p, labels, p.events[i], true, english);

    std::printf ("%s\n", out.c_str());
}

std::string jsonString (const juce::String& s)
{
    std::string out = "\"";

    for (const char c : s.toStdString())
    {
        if (c == '"' || c == '\\')
            out += std::string ("\\") + c;
        else if ((unsigned char) c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) c);
            out += escaped;
        }
        else
            out += c;
    }

    return out + "\"";
}

void printJson (const Phrase& p, const PhraseLabels& labels)
{
    const auto flag = [] (bool b) { return b ? "true" : "false"; };
    std::string out = "{\"numWords\": " + std::to_string (p.numWords) + ", \"syllables\": [";

    for (int i = 0; i < p.numSyllables; ++i)
    {
        const Syllable& s = p.syllables[i];
        std::string ph, marks;

        for (int k = 0; k < s.count; ++k)
        {
            ph += (k > 0 ? ", " : "") + std::to_string (s.ph[k]);
            marks += (k > 0 ? ", " : "") + std::to_string (s.marks[k]);
        }

        out += std::string (i > 0 ? ", " : "") + "{\"ph\": [" + ph + "], \"marks\": [" + marks + "], \"nucleus\": "
             + std::to_string (s.nucleus) + ", \"wordIndex\": " + std::to_string (s.wordIndex)
             + ", \"emphasis\": " + flag (s.emphasis) + ", \"wordStart\": " + flag (s.wordStart)
             + ", \"wordEnd\": " + flag (s.wordEnd) + ", \"question\": " + flag (s.question)
             + ", \"label\": " + jsonString (labels[i]) + "}";
    }

    out += "], \"events\": [";

    for (int i = 0; i < p.numEvents; ++i)
    {
        const PhraseEvent& e = p.events[i];
        out += std::string (i > 0 ? ", " : "") + "{\"syllable\": " + std::to_string (e.syllable) + ", \"stretch\": "
             + std::to_string (e.stretch) + ", \"stutter\": " + flag (e.stutter) + "}";
    }

    std::printf ("%s]}\n", out.c_str());
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parseArguments (argc, argv, options))
    {
        std::fputs (usage, stderr);
        return 2;
    }

    auto phrase = std::make_unique<Phrase>();
    PhraseLabels labels;
    const auto pronunciation = options.dictionary ? Pronunciation::dictionary : Pronunciation::rules;

    if (! options.lines)
    {
        parsePhrase (fromBytes (options.text), options.english, pronunciation, *phrase, &labels);

        if (options.json)
            printJson (*phrase, labels);
        else if (options.notation)
            std::printf ("%s\n", notationLine (*phrase).c_str());
        else
            printBreakdown (options.text, *phrase, labels, options.english, options.dictionary);

        return 0;
    }

    std::string content;

    if (options.file == "-")
    {
        content.assign (std::istreambuf_iterator<char> (std::cin), {});
    }
    else
    {
        std::ifstream in (options.file, std::ios::binary);

        if (! in)
        {
            std::fprintf (stderr, "morvanta-phonemes: cannot read %s\n", options.file.c_str());
            return 1;
        }

        content.assign (std::istreambuf_iterator<char> (in), {});
    }

    std::istringstream stream (content);
    std::string line;

    while (std::getline (stream, line))
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        parsePhrase (fromBytes (line), options.english, pronunciation, *phrase, &labels);

        if (options.json)
            printJson (*phrase, labels);
        else if (options.notation)
            std::printf ("%s\n", notationLine (*phrase).c_str());
        else
            printOneLine (*phrase, labels, options.english);
    }

    return 0;
}
