#include "G2pNotation.h"

#include "text/G2p.h"

#include <gtest/gtest.h>

using namespace morvanta;
using morvanta::testing::expectEach;
using morvanta::testing::notate;
using morvanta::testing::sources;

TEST (G2pSwedish, WorkedExamples)
{
    expectEach (g2p::swedish, notate, {
        { "hej",     "h eː j" },          // one consonant after the vowel: long
        { "tack",    "t a˘ k" },          // ck shortens and is one phoneme
        { "ring",    "r ɪ˘ ŋ" },
        { "sjunga",  "ʃ ɵ˘ ŋ ɑː" },
        { "kaffe",   "k a˘ f eː" },       // doubled f is one phoneme
        { "skjorta", "ʃ o˘ r t ɑː" },
        { "skön",    "ʃ øː n" },          // sk before a front vowel at the start
        { "ska",     "s k ɑː" },          // ... but not before a back vowel
        { "kör",     "ɕ œː r" },          // ö before r
        { "köpa",    "ɕ øː p ɑː" },
        { "gäst",    "j ɛ˘ s t" },
        { "hjärta",  "j æ˘ r t ɑː" },
        { "berg",    "b ɛ˘ r j" },        // final g after r
        { "tjugo",   "ɕ ʉː g uː" },
        { "bank",    "b a˘ ŋ k" },
        { "taxi",    "t ɑː k s iː" },     // x is one letter before the next vowel
        { "aa",      "ɑː ɑː" },
        { "&&",      "" },
    });
}

TEST (G2pSwedish, RulesTheExamplesLeaveOut)
{
    expectEach (g2p::swedish, notate, {
        { "schack",  "ʃ a˘ k" },          // sch
        { "stjärna", "ʃ æ˘ r n ɑː" },     // stj
        { "choklad", "ʃ o˘ k l ɑː d" },   // ch
        { "skepp",   "ʃ ɛ˘ p" },
        { "kjol",    "ɕ uː l" },          // kj
        { "gjorde",  "j o˘ r d eː" },     // gj, dj, lj at the start
        { "djur",    "j ʉː r" },
        { "ljus",    "j ʉː s" },
        { "människa", "m ɛ˘ n ɪ˘ s k ɑː" }, // sk inside a word is s and k
        { "phon",    "f uː n" },          // ph
        { "thé",     "t eː" },            // th, é
        { "quiz",    "k v iː s" },        // qu, z
        { "cykel",   "s yː k eː l" },     // c before a front vowel
        { "café",    "k ɑː f eː" },
        { "müsli",   "m y˘ s l iː" },     // ü
        { "här",     "h æː r" },          // long ä before r
        { "höst",    "h œ˘ s t" },        // short ö
        { "båt",     "b oː t" },          // å
        { "älg",     "ɛ˘ l j" },          // final g after l
        { "bygga",   "b y˘ g ɑː" },       // a doubled g is not final
        { "gissa",   "j ɪ˘ s ɑː" },       // g before a front vowel at the start
        { "kilo",    "ɕ iː l uː" },       // k before a front vowel at the start
        { "webb",    "v ɛ˘ b" },          // w
        { "hopp",    "h o˘ p" },
        { "x",       "k s" },
    });
}

TEST (G2pSwedish, SourcesPointAtTheLetters)
{
    expectEach (g2p::swedish, sources, {
        { "bank",    "0 1 2 3" },        // nk: ŋ from n, k from k
        { "quiz",    "0 1 2 3" },        // qu: k from q, v from u
        { "taxi",    "0 1 2 2 3" },      // x: both from x
        { "skjorta", "0 3 4 5 6" },
        { "kaffe",   "0 1 2 4" },
        { "&a&",     "1" },              // unknown characters take no phoneme but keep their place
    });
}

TEST (G2pSwedish, NeverGlidesAndEmptyGivesEmpty)
{
    const auto out = g2p::swedish (utf8 ("sjuttiosjutusen"));
    ASSERT_GT (out.size(), 0);

    for (const bool g : out.glide)
        EXPECT_FALSE (g);

    EXPECT_EQ (g2p::swedish (juce::String()).size(), 0);
}

TEST (G2pLetters, VowelAndFrontVowelClasses)
{
    for (const wchar_t c : std::wstring (L"aeiouy\u00e5\u00e4\u00f6\u00e9\u00fc"))
        EXPECT_TRUE (g2p::isVowelChar (c)) << (int) c;

    for (const wchar_t c : std::wstring (L"bzAE\u00c5\u00c4\u00d6 -1\u00f8\u00e6"))
        EXPECT_FALSE (g2p::isVowelChar (c)) << (int) c;

    for (const wchar_t c : std::wstring (L"eiy\u00e4\u00f6\u00e9"))
        EXPECT_TRUE (g2p::isFrontVowel (c)) << (int) c;

    for (const wchar_t c : std::wstring (L"aou\u00e5\u00fck"))
        EXPECT_FALSE (g2p::isFrontVowel (c)) << (int) c;
}
