#include "G2pNotation.h"

#include "text/G2pSwedishSpoken.h"
#include "text/PhonemeIds.h"

#include <gtest/gtest.h>

using namespace morvanta;
using morvanta::testing::expectEach;
using morvanta::testing::notate;
using morvanta::testing::sources;

namespace
{

g2p::Out spoken (const juce::String& word)
{
    const text::U32 w = text::toU32 (word);
    return g2p::swedishSpoken (w);
}

} // namespace

TEST (G2pSwedishSpoken, WordsSpokenUnlikeTheirSpelling)
{
    expectEach (spoken, notate, {
        { "och",    "o˘" },
        { "mig",    "m ɛ˘ j" },
        { "dig",    "d ɛ˘ j" },
        { "sig",    "s ɛ˘ j" },
        { "dem",    "d o˘ m" },
        { "de",     "d o˘ m" },
        { "jag",    "j ɑː" },
        { "det",    "d eː" },
        { "är",     "eː" },
        { "med",    "m eː" },
        { "vad",    "v ɑː" },
        { "någon",  "n oː n" },
        { "något",  "n oː t" },
        { "sådan",  "s oː n" },
        { "sedan",  "s ɛ˘ n" },
        { "också",  "o˘ k s oː" },
        { "mycket", "m y˘ k ə˘" },
        { "han",    "h a˘ n" },          // a short vowel before a single m or n
        { "som",    "s o˘ m" },
        { "igen",   "ɪ˘ j ɛ˘ n" },       // stressed after the first syllable
        { "kärlek", "ɕ æː r l eː k" },    // a compound's second part keeps its vowel
    });
}

TEST (G2pSwedishSpoken, UnstressedSyllablesAreReduced)
{
    expectEach (spoken, notate, {
        { "vatten",  "v a˘ t ə˘ n" },         // -en
        { "kommer",  "k o˘ m ə˘ r" },         // -er
        { "himmel",  "h ɪ˘ m ə˘ l" },         // -el
        { "huset",   "h ʉː s ə˘ t" },         // -et
        { "inte",    "ɪ˘ n t ə˘" },           // -e
        { "ingen",   "ɪ˘ ŋ ə˘ n" },
        { "pojkarnas", "p o˘ j k a˘ r n a˘ s" },
        { "alltid",  "a˘ l t ɪ˘ d" },         // long vowels outside the stress turn short
        { "flicka",  "f l ɪ˘ k a˘" },
        { "tjugo",   "ɕ ʉː g u˘" },           // o stays u at the end of the word ...
        { "ögon",    "øː g o˘ n" },           // ... and is o inside it
        { "sommaren", "s o˘ m a˘ r ə˘ n" },
        { "lycklig", "l y˘ k l ɪ˘" },         // -ig and -igt lose their g
        { "evigt",   "eː v ɪ˘ t" },
        { "frihet",  "f r iː h eː t" },       // -het and -skap keep their vowel
        { "vänskap", "v ɛ˘ n s k ɑː p" },
        { "regnbåge", "r ɛ˘ ŋ n b o˘ g ə˘" },  // g before n inside the word is ŋ ...
        { "gnista",  "g n ɪ˘ s t a˘" },        // ... but not at its start
    });
}

TEST (G2pSwedishSpoken, StressAfterThePrefixOrOnTheLoanEnding)
{
    expectEach (spoken, notate, {
        { "betala",   "b ə˘ t ɑː l a˘" },
        { "förstå",   "f œ˘ r s t oː" },
        { "förra",    "f œ˘ r a˘" },          // för before r is no prefix
        { "bena",     "b eː n a˘" },          // nor be in a short word
        { "studera",  "s t ɵ˘ d eː r a˘" },
        { "station",  "s t a˘ ʃ uː n" },
        { "passionen", "p a˘ ʃ uː n ə˘ n" },
        { "fabrik",   "f a˘ b r iː k" },
        { "olik",     "uː l ɪ˘ k" },          // -lik is no loan ending
        { "musiker",  "m ʉː s ɪ˘ k ə˘ r" },    // and -iker is stressed before it
        { "turist",   "t ɵ˘ r ɪ˘ s t" },
        { "humör",    "h ɵ˘ m œː r" },
    });
}

TEST (G2pSwedishSpoken, OneSyllableWordsAndTheStressedSyllableAsTheRulesHaveThem)
{
    for (const char* word : { "hus", "sol", "tack", "ring", "skön", "kör", "berg", "gäst", "bank", "taxi", "köpa", "sjunga" })
    {
        const auto rules = g2p::swedish (::utf8 (word));
        const auto ours = spoken (::utf8 (word));
        ASSERT_EQ (rules.size(), ours.size()) << word;

        for (int i = 0; i < rules.size(); ++i)
        {
            const bool firstVowel = isVowelPhoneme (rules.ph[(size_t) i])
                                 && std::none_of (rules.ph.begin(), rules.ph.begin() + i, [] (auto p) { return isVowelPhoneme (p); });

            if (! isVowelPhoneme (rules.ph[(size_t) i]) || firstVowel)
            {
                EXPECT_EQ (rules.ph[(size_t) i], ours.ph[(size_t) i]) << word << " phoneme " << i;
                EXPECT_EQ (rules.marks[(size_t) i], ours.marks[(size_t) i]) << word << " phoneme " << i;
            }
        }
    }

    expectEach (spoken, notate, { { "köpa", "ɕ øː p a˘" }, { "taxi", "t ɑː k s ɪ˘" } });
}

TEST (G2pSwedishSpoken, SourcesFollowTheLetters)
{
    expectEach (spoken, sources, {
        { "mycket",  "0 1 2 4" },      // m y ck ə; the dropped t leaves no phoneme
        { "också",   "0 1 3 4" },
        { "station", "0 1 2 3 5 6" },
        { "lycklig", "0 1 2 4 5" },
        { "", "" },
    });
}

// Every listed word is found, reads as known phonemes, and keeps the form the parser relies on:
// marks on vowels only, no glides, sources inside the word and never running backwards.
TEST (G2pSwedishSpoken, EveryListedWordIsWellFormed)
{
    std::size_t count = 0;
    const auto* list = g2p::swedishSpokenWords (count);
    ASSERT_GT (count, 100u);

    for (std::size_t k = 0; k < count; ++k)
    {
        const text::U32View word = list[k].word;
        const auto name = text::toJuceString (word).toStdString();

        if (k > 0)
            EXPECT_LT (text::U32View (list[k - 1].word), word) << name << " out of order";

        const auto sound = g2p::readSpokenSound (list[k].sound);
        ASSERT_GT (sound.size(), 0) << name << ": unknown symbol";

        const auto out = g2p::swedishSpoken (word);
        EXPECT_EQ (notate (out), notate (sound)) << name;
        EXPECT_EQ (out.src.front(), 0) << name;

        for (int i = 0; i < out.size(); ++i)
        {
            const bool vowel = isVowelPhoneme (out.ph[(size_t) i]);
            EXPECT_EQ (vowel, out.marks[(size_t) i] != markNone) << name;
            EXPECT_FALSE (out.glide[(size_t) i]) << name;
            EXPECT_LT (out.src[(size_t) i], (int) word.size()) << name;
            EXPECT_TRUE (i == 0 || out.src[(size_t) i] >= out.src[(size_t) i - 1]) << name;
        }
    }
}

TEST (G2pSwedishSpoken, UnknownSymbolsMakeNoPronunciation)
{
    EXPECT_EQ (g2p::readSpokenSound (U"hɛj").size(), 3);
    EXPECT_EQ (g2p::readSpokenSound (U"hɛjX").size(), 0);
    EXPECT_EQ (notate (g2p::readSpokenSound (U"ɑːa")), "ɑː a˘");
    EXPECT_EQ (notate (g2p::readSpokenSound (U"mː")), "");   // a length mark belongs to a vowel
}
