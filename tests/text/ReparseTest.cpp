#include "processor/MorvantaProcessor.h"
#include "text/PhraseParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace morvanta;

namespace
{

void setLanguage (MorvantaProcessor& p, bool english)
{
    p.apvts.getParameter ("lang")->setValueNotifyingHost (english ? 1.0f : 0.0f);
}

// As a new instance reads it: with the dictionary.
std::unique_ptr<Phrase> parsed (const char* utf8, bool english = false)
{
    auto phrase = std::make_unique<Phrase>();
    parsePhrase (juce::String::fromUTF8 (utf8), english, Pronunciation::dictionary, *phrase, nullptr);
    return phrase;
}

bool same (const Phrase& a, const Phrase& b)
{
    return std::memcmp (&a, &b, sizeof (Phrase)) == 0;
}

} // namespace

TEST (Reparse, SetTextParsesOnlyRealChanges)
{
    MorvantaProcessor p;
    const int parses = p.parseCount.load();
    const int undos = p.undoDepth();

    p.setText ("kasta lana", true);
    EXPECT_EQ (p.parseCount.load(), parses + 1);
    EXPECT_EQ (p.undoDepth(), undos + 1);
    EXPECT_EQ (p.getLabels().all().joinIntoString (" "), "KAS TA LA NA");

    // The editor's idle ticks repeat the same text: nothing happens, with or without undo.
    p.setText ("kasta lana", true);
    p.setText ("kasta lana", false);
    EXPECT_EQ (p.parseCount.load(), parses + 1);
    EXPECT_EQ (p.undoDepth(), undos + 1);

    p.setText ("nej", false);
    EXPECT_EQ (p.parseCount.load(), parses + 2);
    EXPECT_EQ (p.undoDepth(), undos + 1);
    EXPECT_EQ (p.getText(), "nej");
    EXPECT_TRUE (same (p.getScratchPhrase(), *parsed ("nej")));
}

TEST (Reparse, LanguageChangeParsesAtTheNextSetText)
{
    MorvantaProcessor p;
    p.setText ("make", false);
    EXPECT_EQ (p.getLabels().all().joinIntoString (" "), "MA KE");
    const int parses = p.parseCount.load();

    setLanguage (p, true);
    EXPECT_EQ (p.parseCount.load(), parses);   // the switch alone does not parse

    p.setText ("make", false);
    EXPECT_EQ (p.parseCount.load(), parses + 1);
    EXPECT_EQ (p.getLabels().all().joinIntoString (" "), "MAKE");
    EXPECT_TRUE (same (p.getScratchPhrase(), *parsed ("make", true)));

    p.setText ("make", false);
    EXPECT_EQ (p.parseCount.load(), parses + 1);
}

TEST (Reparse, FirstSetTextAlwaysParses)
{
    MorvantaProcessor p;
    p.setText ("ja", false);
    p.parseCount = 0;   // as if nothing had been parsed yet

    p.setText ("ja", false);
    EXPECT_EQ (p.parseCount.load(), 1);
}
