#include "G2pNotation.h"

#include "text/G2p.h"

#include <gtest/gtest.h>

using namespace morvanta;
using morvanta::testing::expectEach;
using morvanta::testing::notate;
using morvanta::testing::sources;

TEST (G2pEnglish, WorkedExamples)
{
    expectEach (g2p::english, notate, {
        { "make",   "m ɛ (i) k" },   { "time",  "t a (i) m" },    { "home",  "h o (ʊ) m" },
        { "cute",   "k j ʊː t" },    { "these", "ð iː z" },
        { "care",   "k æ ɹ" },                                     // no magic e before r
        { "rose",   "ɹ o (ʊ) z" },
        { "the",    "ð" },                                         // silent final e
        { "me",     "m ɛ" },                                       // ... spoken in a two-letter word
        { "nation", "n æ ʃ ə n" },   { "car",   "k ɑː" },          { "bird",  "b əː d" },
        { "for",    "f oː" },
        { "day",    "d ɛ (i)" },     { "boy",   "b o (i)" },       { "now",   "n a (ʊ)" },
        { "boat",   "b o (ʊ) t" },   { "tie",   "t a (i)" },       { "new",   "n ʊː" },
        { "my",     "m a (i)" },     { "happy", "h æ p i" },       { "yes",   "j ɛ s" },
        { "city",   "s ɪ t i" },
        { "think",  "θ ɪ n k" },     { "sing",  "s ɪ ŋ" },         { "night", "n ɪ t" },
        { "quick",  "k w ɪ k" },     { "write", "ɹ a (i) t" },     { "know",  "n a (ʊ)" },
        { "judge",  "d ʒ ʌ d d ʒ" }, { "box",   "b ɔ k s" },       { "chat",  "t ʃ æ t" },
    });
}

TEST (G2pEnglish, RulesTheExamplesLeaveOut)
{
    expectEach (g2p::english, notate, {
        { "see",    "s iː" },        { "tea",   "t iː" },          { "moon",  "m ʊː n" },
        { "coin",   "k o (i) n" },   { "rain",  "ɹ ɛ (i) n" },     { "saw",   "s oː" },
        { "laugh",  "l oː" },                                      // gh is silent
        { "blue",   "b l ʊː" },      { "church", "t ʃ əː t ʃ" },
        { "shop",   "ʃ ɔ p" },       { "phone", "f o (ʊ) n" },     { "when",  "w ɛ n" },
        { "this",   "ð ɪ s" },       { "thin",  "θ ɪ n" },
        { "wrong",  "ɹ ɔ ŋ" },       { "knee",  "n iː" },
        { "page",   "p ɛ (i) d ʒ" }, { "gem",   "g ɛ m" },         // word-initial g stays g
        { "edge",   "ɛ d d ʒ" },
        { "fly",    "f l a (i)" },   { "very",  "v ɛ ɹ i" },       // "er" before a vowel is no group
        { "zoo",    "z ʊː" },        { "music", "m ʌ z ɪ k" },     // s between vowels
        { "cell",   "s ɛ l" },       { "dance", "d æ n s" },       { "word",  "w oː d" },
        { "exit",   "ɛ k s ɪ t" },   { "pizza", "p ɪ z æ" },
        { "be",     "b ɛ" },         { "e",     "ɛ" },             { "y",     "j" },
        { "år",     "ə ɹ" },                                       // a vowel letter English lacks
        { "&&",     "" },
    });
}

TEST (G2pEnglish, SourcesPointAtTheLetters)
{
    expectEach (g2p::english, sources, {
        { "nation", "0 1 2 3 5" },   // tion: ʃ from t, ə from i, n from n
        { "make",   "0 1 1 2" },     // a magic-e glide comes from the vowel itself
        { "boat",   "0 1 2 3" },     // a digraph's glide comes from its second letter
        { "cute",   "0 1 1 2" },
        { "quick",  "0 1 2 3" },
        { "chat",   "0 0 2 3" },
    });

    EXPECT_EQ (g2p::english (juce::String()).size(), 0);
}
