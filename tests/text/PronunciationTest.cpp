// The dictionary pronunciation: English from the pronouncing dictionary, its endings, sounds typed
// in brackets, and the rules left exactly as they were.
#include "G2pNotation.h"

#include "text/EnglishDictionary.h"
#include "text/PhonemeIds.h"
#include "text/PhonemeNotation.h"
#include "text/PhraseParser.h"
#include "text/Utf32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace morvanta;
using morvanta::testing::notate;

namespace
{

text::U32 u32 (const char* utf8) { return text::toU32 (juce::String::fromUTF8 (utf8)); }

g2p::Out spoken (const char* word) { return g2p::englishSpoken (u32 (word)); }

struct Parsed
{
    Parsed (const char* utf8, bool english, Pronunciation pronunciation)
    {
        parsePhrase (juce::String::fromUTF8 (utf8), english, pronunciation, *phrase, &labels);
    }

    std::string labelText() const { return labels.all().joinIntoString (" ").toStdString(); }

    std::unique_ptr<Phrase> phrase = std::make_unique<Phrase>();
    PhraseLabels labels;
};

bool samePhrase (const Phrase& a, const Phrase& b)
{
    return std::memcmp (&a, &b, sizeof (Phrase)) == 0;
}

// A word's phonemes as notation, the way morvanta-phonemes prints them.
std::string notationOf (const g2p::Out& out)
{
    std::string s = "[";

    for (int i = 0; i < out.size(); ++i)
        s += (i > 0 ? " " : "") + g2p::notationOf (out.ph[(size_t) i], out.marks[(size_t) i], out.glide[(size_t) i]);

    return s + "]";
}

} // namespace

TEST (EnglishDictionary, MappingFromArpabet)
{
    namespace a = g2p::arpa;
    const struct { std::vector<std::uint8_t> codes; const char* expected; } cases[] {
        // Vowels, each the only one of its word and so stressed.
        { { a::AA }, "ɑ" },              { { a::AA, a::R }, "ɑː ɹ" },         { { a::AE }, "æ" },
        { { a::AH }, "ʌ" },              { { a::AO }, "ɔ" },               { { a::AO, a::R }, "oː ɹ" },
        { { a::AW }, "a (ʊ)" },          { { a::AY }, "a (i)" },           { { a::EH }, "ɛ" },
        { { a::ER }, "ə ɹ" },            { { a::EY }, "ɛ (i)" },           { { a::IH }, "ɪ" },
        { { a::IY }, "iː" },             { { a::OW }, "o (ʊ)" },           { { a::OY }, "o (i)" },
        { { a::UH }, "ʊ" },              { { a::UW }, "uː" },
        // Unstressed: AH and IH reduce to ə, except IH before NG; a last IY is short.
        { { a::AH, a::B, a::AW, a::T }, "ə b a (ʊ) t" },                     // about: the full vowel takes the stress
        { { a::M, a::AH, a::DH, a::ER }, "m ʌ ð ə ɹ" },                      // mother: no full vowel, the first is stressed
        { { a::S, a::IH, a::NG, a::IH, a::NG }, "s ɪ ŋ ɪ ŋ" },
        { { a::R, a::IH, a::DH, a::AH, a::M }, "ɹ ɪ ð ə m" },                   // rhythm: a syllabic m
        { { a::HH, a::AE, a::P, a::IY }, "h æ p i" },
        { { a::R, a::IY, a::M, a::IH, a::K, a::S }, "ɹ iː m ə k s" },
        // The consonants; the affricates become two phonemes.
        { { a::B, a::CH, a::D, a::DH, a::F, a::G, a::HH, a::JH, a::K, a::L, a::M, a::N }, "b t ʃ d ð f g h d ʒ k l m n" },
        { { a::NG, a::P, a::R, a::S, a::SH, a::T, a::TH, a::V, a::W, a::Y, a::Z, a::ZH }, "ŋ p ɹ s ʃ t θ v w j z ʒ" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (notate (g2p::fromArpabet (c.codes, {})), c.expected) << c.expected;

    EXPECT_STREQ (g2p::arpa::name (a::AA), "AA");
    EXPECT_STREQ (g2p::arpa::name (a::ZH), "ZH");
}

TEST (EnglishDictionary, WordsOfEachKind)
{
    const std::pair<const char*, const char*> cases[] {
        // Diphthongs
        { "night", "n a (i) t" },       { "house", "h a (ʊ) s" },     { "day", "d ɛ (i)" },
        { "boy", "b o (i)" },           { "know", "n o (ʊ)" },
        // r-coloured vowels
        { "bird", "b ə ɹ d" },          { "heart", "h ɑː ɹ t" },      { "for", "f oː ɹ" },
        { "water", "w ɔ t ə ɹ" },
        // Affricates
        { "church", "t ʃ ə ɹ t ʃ" },    { "judge", "d ʒ ʌ d ʒ" },
        // Syllabic consonants
        { "bottle", "b ɑ t ə l" },      { "button", "b ʌ t ə n" },
        // Words the rules get wrong
        { "the", "ð ʌ" },               { "you", "j uː" },            { "one", "w ʌ n" },
        { "give", "g ɪ v" },            { "people", "p iː p ə l" },   { "machine", "m ə ʃ iː n" },
        // I'm, I'll and I'd reach the dictionary without their apostrophe
        { "im", "a (i) m" },            { "ill", "a (i) l" },         { "id", "a (i) d" },
        { "well", "w ɛ l" },
    };

    for (const auto& [word, expected] : cases)
        EXPECT_EQ (notate (spoken (word)), expected) << word;

    // Each syllable's label is cut from the letters its phonemes came from.
    EXPECT_EQ (Parsed ("people bottle tonight", true, Pronunciation::dictionary).labelText(), "PEO PLE BO TTLE TO NIGHT");
    EXPECT_EQ (Parsed ("night", true, Pronunciation::dictionary).phrase->numSyllables, 1);

    EXPECT_GT (g2p::englishDictionaryWords(), 100000);
    EXPECT_GT (g2p::englishDictionaryBytes(), 0);
}

// Words the dictionary lacks, spelt from a stem it has and a regular ending; the ending follows the
// stem's last sound (z after a voiced one, s after a voiceless one, ə z after a hissing one).
TEST (EnglishDictionary, StemsWithRegularEndings)
{
    const struct { const char* word; const char* stem; const char* expected; } cases[] {
        { "hashtags",    "hashtag", "h æ ʃ t æ g z" },
        { "podcasts",    "podcast", "p ɔ d k æ s t s" },
        { "fizzes",      "fizz",    "f ɪ z ə z" },
        { "vibed",       "vibe",    "v a (i) b d" },
        { "synced",      "sync",    "s ɪ ŋ k t" },
        { "rebooted",    "reboot",  "ɹ iː b uː t ə d" },
        { "spammed",     "spam",    "s p æ m d" },
        { "hashtagging", "hashtag", "h æ ʃ t æ g ɪ ŋ" },
        { "spammer",     "spam",    "s p æ m ə ɹ" },
        { "hackest",     "hack",    "h æ k ə s t" },
        { "streamly",    "stream",  "s t ɹ iː m l i" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        EXPECT_TRUE (g2p::lookUpEnglish (c.word).empty());
        EXPECT_FALSE (g2p::lookUpEnglish (c.stem).empty());
        EXPECT_EQ (notate (spoken (c.word)), c.expected);
    }

    // Neither a word nor a stem, or not spelt with a to z: the rules.
    for (const char* word : { "morvanta", "xzzt", "caf\xc3\xa9" })
        EXPECT_EQ (notate (spoken (word)), notate (g2p::english (u32 (word)))) << word;
}

TEST (SoundsInBrackets, NotationReadsAsPhonemes)
{
    const struct { const char* text; const char* expected; const char* labels; } cases[] {
        { "[h e: j]",         "h eː j",         "HEJ" },
        { "[H E: J]",         "h eː j",         "HEJ" },         // case does not matter
        { "[n a i^ t]",       "n a (i) t",      "NAIT" },        // a glide starts no syllable
        { "[t a. k]",         "t a˘ k",         "TAK" },
        { "[rr r tj sh ng]",  "r ɹ ɕ ʃ ŋ",      "RRRTJSHNG" },
        { "  [l  ah v]!  ",   "l ʌ v",          "LAHV" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);

        for (const bool english : { false, true })
        {
            g2p::Out out;
            text::U32 display;
            Parsed parsed (c.text, english, Pronunciation::dictionary);
            const std::string t = c.text;
            ASSERT_TRUE (g2p::readNotation (u32 (t.substr (t.find ('[') + 1, t.find (']') - t.find ('[') - 1).c_str()), out, display));
            EXPECT_EQ (notate (out), c.expected);
            EXPECT_EQ (parsed.labelText(), c.labels);
            EXPECT_EQ (parsed.phrase->numWords, 1);
        }
    }

    // Marks around the brackets belong to the word, and a bracket word stands beside plain ones.
    Parsed marked ("*[h e: j]~~? [d o:]", false, Pronunciation::dictionary);
    const Phrase& p = *marked.phrase;
    ASSERT_EQ (p.numSyllables, 2);
    ASSERT_EQ (p.numEvents, 3);
    EXPECT_TRUE (p.events[0].stutter);
    EXPECT_EQ (p.events[0].stretch, 2);
    EXPECT_TRUE (p.syllables[0].question);
    EXPECT_EQ (p.events[1].syllable, -1);
    EXPECT_EQ (marked.labelText(), "HEJ DO");

    // Every phoneme has its own name.
    for (int id = 0; id < kNumPhonemes; ++id)
    {
        g2p::Out out;
        text::U32 display;
        ASSERT_TRUE (g2p::readNotation (u32 (g2p::phonemeName (id)), out, display)) << id;
        EXPECT_EQ (out.ph, std::vector<std::uint8_t> { (std::uint8_t) id });
    }
}

TEST (SoundsInBrackets, MalformedNotationIsReadAsLetters)
{
    const std::pair<const char*, const char*> cases[] {
        { "[h e: qq]",   "h e: qq" },     // an unknown name
        { "[k: a]",      "k: a" },        // a mark on a consonant
        { "[a^ i]",      "a^ i" },        // a glide after no vowel
        { "[h e:: j]",   "h e:: j" },     // two marks
        { "[t \xc3\xa4]", "t \xc3\xa4" }, // not ASCII
        { "[h-e]",       "h-e" },         // a pause mark inside
        { "[]",          "" },
        { "[h e j",      "h e j" },       // never closed
        { "hej] da",     "hej da" },
    };

    for (const auto& [bracketed, plain] : cases)
        for (const bool english : { false, true })
        {
            SCOPED_TRACE (bracketed);
            Parsed a (bracketed, english, Pronunciation::dictionary), b (plain, english, Pronunciation::dictionary);
            EXPECT_TRUE (samePhrase (*a.phrase, *b.phrase));
            EXPECT_EQ (a.labelText(), b.labelText());
        }
}

// What the dictionary says, written as notation and typed back in brackets, says the same.
TEST (SoundsInBrackets, PrintedNotationReadsBackAsTheSameSounds)
{
    for (const char* word : { "people", "night", "church", "remixes", "bottle", "morvanta", "hello" })
    {
        const std::string bracketed = notationOf (spoken (word));
        Parsed a (word, true, Pronunciation::dictionary), b (bracketed.c_str(), true, Pronunciation::dictionary);
        EXPECT_TRUE (samePhrase (*a.phrase, *b.phrase)) << word << " " << bracketed;
    }

    for (const char* word : { "tack", "kaffe", "sjunga", "hj\xc3\xa4rta" })
    {
        const std::string bracketed = notationOf (g2p::swedish (u32 (word)));
        Parsed a (word, false, Pronunciation::rules), b (bracketed.c_str(), false, Pronunciation::dictionary);
        EXPECT_TRUE (samePhrase (*a.phrase, *b.phrase)) << word << " " << bracketed;
    }
}

// Regler is the rules as they always were (the oracle and edge-case tests of the rules run through
// the same path): brackets are dropped like any other mark.
TEST (Pronunciation, RulesDropBrackets)
{
    for (const bool english : { false, true })
    {
        Parsed bracketed ("[n a i^ t] people", english, Pronunciation::rules), plain ("n a i^ t people", english, Pronunciation::rules);
        EXPECT_TRUE (samePhrase (*bracketed.phrase, *plain.phrase));
        EXPECT_EQ (bracketed.labelText(), plain.labelText());
    }

    // The two pronunciations really differ where the rules go wrong.
    Parsed rules ("night people", true, Pronunciation::rules), dictionary ("night people", true, Pronunciation::dictionary);
    EXPECT_FALSE (samePhrase (*rules.phrase, *dictionary.phrase));
}
