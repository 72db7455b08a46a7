#include "ParsedText.h"
#include "PhraseInvariants.h"

#include "engine/Phonemes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace morvanta;
using morvanta::testing::ParsedText;
using morvanta::testing::phraseViolation;

namespace
{

std::string repeated (const std::string& word, int times)
{
    std::string s;

    for (int i = 0; i < times; ++i)
        s += (i > 0 ? " " : "") + word;

    return s;
}

// The phonemes of every syllable, for comparing two parses regardless of labels.
std::string phonemesOf (const Phrase& p)
{
    std::string s;

    for (int i = 0; i < p.numSyllables; ++i)
    {
        s += i > 0 ? "|" : "";

        for (int k = 0; k < p.syllables[i].count; ++k)
            s += std::string (k > 0 ? " " : "") + phSymbol (p.syllables[i].ph[k]) + std::to_string (p.syllables[i].marks[k]);
    }

    return s;
}

} // namespace

TEST (PhraseParser, EmptyAndBlankTextGiveTheEmptyPhrase)
{
    for (const char* text : { "", "   ", "\t\r\n  \n", "?", "!!! ~~ ** ??", "()[]{}" })
    {
        const ParsedText t (text);
        EXPECT_EQ (t.p().numSyllables, 0) << text;
        EXPECT_EQ (t.p().numEvents, 0) << text;
        EXPECT_EQ (t.p().numWords, 0) << text;
        EXPECT_EQ (t.labels.size(), 0) << text;
    }
}

TEST (PhraseParser, LabelsAndEventsOfTypedText)
{
    struct Case { const char* text; bool english; const char* labels; const char* events; int words; };

    const Case cases[] = {
        { "hej - då",            false, "HEJ DÅ",          "0 _ 1",       2 },
        { "hej-då",              false, "HEJ DÅ",          "0 _ 1",       2 },
        { "hej, då. ja",         false, "HEJ DÅ JA",       "0 _ 1 _ 2",   3 },
        { "va?",                 false, "VA",              "0 _",         1 },   // a question ends with a rest
        { "va ? ja",             false, "VA JA",           "0 1",         2 },   // a lone ? is nothing at all
        { "ja~~~",               false, "JA",              "0~3",         1 },
        { "ja~~~~~~~~~~",        false, "JA",              "0~7",         1 },   // ten tildes, capped
        { "kasta~~ nej",         false, "KAS TA NEJ",      "0 1~2 2",     2 },   // stretch on the last syllable
        { "kasta* nej",          false, "KAS TA NEJ",      "0* 1 2",      2 },   // stutter on the first
        { "12",                  false, "ETT TVÅ",         "0 1",         2 },
        { "b12~",                false, "B ETT TVÅ",       "0 1 2~1",     3 },   // stretch on the last spoken word
        { "12",                  true,  "ONE TWO",         "0 1",         2 },
        { "kasta lana",          false, "KAS TA LA NA",    "0 1 2 3",     2 },
        { "västra kaffe",        false, "VÄS TRA KA FFE",  "0 1 2 3",     2 },
        { "kör café müsli",      false, "KÖR CA FÉ MÜS LI", "0 1 2 3 4",  3 },
        { "(hej) \"då\" 'ja'",   false, "HEJ DÅ JA",       "0 1 2",       3 },
        { "hej 😀 då",           false, "HEJ DÅ",          "0 1",         2 },   // an emoji alone says nothing
        { "make today",          true,  "MAKE TO DAY",     "0 1 2",       2 },   // the glide is no nucleus
        { "rainbow",             true,  "RAIN BOW",        "0 1",         1 },   // consonants counted after the glide
        { "the",                 true,  "THE",             "0",           1 },
    };

    for (const auto& c : cases)
    {
        const ParsedText t (c.text, c.english);
        EXPECT_EQ (t.labelText(), c.labels) << c.text;
        EXPECT_EQ (t.events(), c.events) << c.text;
        EXPECT_EQ (t.p().numWords, c.words) << c.text;
        EXPECT_EQ (phraseViolation (t.p(), &t.labels), "") << c.text;
    }
}

TEST (PhraseParser, SyllableFlags)
{
    const ParsedText t ("kasta? NEJ b12!");

    // kasta: KAS TA; NEJ (shouted among lower case); b12!: B ETT TVÅ, each hard.
    ASSERT_EQ (t.p().numSyllables, 6);
    const auto& kas = t.syllable (0);
    const auto& ta = t.syllable (1);
    EXPECT_TRUE (kas.wordStart);
    EXPECT_FALSE (kas.wordEnd);
    EXPECT_FALSE (kas.question);
    EXPECT_TRUE (ta.wordEnd);
    EXPECT_TRUE (ta.question);
    EXPECT_EQ (ta.wordIndex, 0);

    EXPECT_TRUE (t.syllable (2).emphasis);
    EXPECT_EQ (t.syllable (2).wordIndex, 1);

    for (int i = 3; i < 6; ++i)
    {
        EXPECT_TRUE (t.syllable (i).emphasis) << i;
        EXPECT_TRUE (t.syllable (i).wordStart && t.syllable (i).wordEnd) << i;
        EXPECT_EQ (t.syllable (i).wordIndex, i - 1);
    }

    EXPECT_EQ (t.events(), "0 1 _ 2 3 4 5");
}

TEST (PhraseParser, ShoutingNeedsLowerCaseAroundIt)
{
    struct Case { const char* text; bool first; bool second; };

    const Case cases[] = {
        { "NEJ nej",   true,  false },
        { "NEJ NEJ",   false, false },   // all capitals: nobody shouts
        { "nej NEJ!",  false, true },
        { "NEJ! NEJ",  true,  false },   // "!" still works in an all-capitals text
        { "A nej",     false, false },   // one letter is no shout
        { "GRÄV nej",  true,  false },   // capitals beyond ASCII count as capitals
    };

    for (const auto& c : cases)
    {
        const ParsedText t (c.text);
        ASSERT_EQ (t.p().numSyllables, 2) << c.text;
        EXPECT_EQ (t.syllable (0).emphasis, c.first) << c.text;
        EXPECT_EQ (t.syllable (1).emphasis, c.second) << c.text;
    }
}

TEST (PhraseParser, AllCapitalsParseLikeLowerCase)
{
    const ParsedText upper ("HEJ DÅ - KÖR MÜSLI CAFÉ!");
    const ParsedText lower ("hej då - kör müsli café!");
    EXPECT_EQ (phonemesOf (upper.p()), phonemesOf (lower.p()));
    EXPECT_EQ (upper.events(), lower.events());
    EXPECT_EQ (upper.labelText(), lower.labelText());
}

TEST (PhraseParser, WordWithoutVowelIsOneSyllable)
{
    const ParsedText t ("hm");
    ASSERT_EQ (t.p().numSyllables, 1);
    EXPECT_EQ (t.syllable (0).count, 2);
    EXPECT_EQ (t.syllable (0).nucleus, 0);
    EXPECT_EQ (t.labelText(), "HM");
}

TEST (PhraseParser, NucleusIsTheFirstVowelOfTheSyllable)
{
    const ParsedText t ("strumpa");   // s t r ɵ m | p ɑ
    ASSERT_EQ (t.p().numSyllables, 2);
    EXPECT_EQ (t.syllable (0).nucleus, 3);
    EXPECT_EQ (t.syllable (1).nucleus, 1);
    EXPECT_EQ (t.labelText(), "STRUM PA");
}

TEST (PhraseParser, LongSyllableKeepsTwelvePhonemes)
{
    const ParsedText t ("abdfghjklmnprstv");   // one vowel, fifteen consonants
    ASSERT_EQ (t.p().numSyllables, 1);
    EXPECT_EQ (t.syllable (0).count, kMaxPhonemesPerSyllable);
    EXPECT_EQ (t.syllable (0).nucleus, 0);
    EXPECT_EQ (t.labelText(), "ABDFGHJKLMNPRSTV");
}

TEST (PhraseParser, SyllableLimitDropsTheRestWhole)
{
    const ParsedText two (repeated ("ja", 200).c_str());
    EXPECT_EQ (two.p().numSyllables, kMaxSyllables);
    EXPECT_EQ (two.labels.size(), kMaxSyllables);
    EXPECT_EQ (two.p().numEvents, kMaxSyllables);
    EXPECT_EQ (two.syllable (kMaxSyllables - 1).wordIndex, kMaxSyllables - 1);
    EXPECT_EQ (phraseViolation (two.p(), &two.labels), "");

    // Rests and question gaps past the first dropped word belong to dropped words: none may trail
    // the phrase. The rest typed before that word still stands.
    const ParsedText gaps ((repeated ("ja", 192) + " - va? , . " + repeated ("nej -", 50)).c_str());
    EXPECT_EQ (gaps.p().numSyllables, kMaxSyllables);
    const std::string events = gaps.events();
    EXPECT_EQ (events.substr (events.size() - 9), "190 191 _");
    EXPECT_EQ (gaps.p().numEvents, kMaxSyllables + 1);

    // A word whose syllables straddle the limit keeps the ones that fit.
    const ParsedText straddle ((repeated ("ja", 191) + " kasta").c_str());
    EXPECT_EQ (straddle.p().numSyllables, kMaxSyllables);
    EXPECT_EQ (straddle.labels[kMaxSyllables - 1], "KAS");
    EXPECT_FALSE (straddle.syllable (kMaxSyllables - 1).wordEnd);
}

TEST (PhraseParser, EventLimitKeepsStoringSyllables)
{
    const ParsedText t (repeated ("ja -", 200).c_str());   // a syllable and a rest per word
    EXPECT_EQ (t.p().numEvents, kMaxEvents);
    EXPECT_EQ (t.p().numSyllables, kMaxSyllables);
    EXPECT_EQ (t.labels.size(), kMaxSyllables);
    EXPECT_EQ (t.p().events[kMaxEvents - 1].syllable, -1);
    EXPECT_EQ (t.p().events[kMaxEvents - 2].syllable, kMaxEvents / 2 - 1);
    EXPECT_EQ (phraseViolation (t.p(), &t.labels), "");
}

TEST (PhraseParser, LanguageChoosesTheRules)
{
    const ParsedText sv ("make", false);
    const ParsedText en ("make", true);
    EXPECT_EQ (sv.labelText(), "MA KE");
    EXPECT_EQ (en.labelText(), "MAKE");
}

TEST (PhraseParser, ReparseReplacesEverything)
{
    auto phrase = std::make_unique<Phrase>();
    PhraseLabels labels;
    parsePhrase (juce::String (repeated ("kasta", 150)), false, *phrase, &labels);
    parsePhrase ("ja", false, *phrase, &labels);

    const ParsedText fresh ("ja");
    EXPECT_EQ (std::memcmp (phrase.get(), fresh.phrase.get(), sizeof (Phrase)), 0);
    EXPECT_EQ (labels.size(), 1);

    parsePhrase ("ja nej", false, *phrase, nullptr);   // labels are optional
    EXPECT_EQ (phrase->numSyllables, 2);
}
