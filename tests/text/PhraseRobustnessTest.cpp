#include "PhraseInvariants.h"

#include "text/PhraseParser.h"
#include "text/Utf32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace morvanta;
using morvanta::testing::phraseViolation;

namespace
{

// A juce::String holding exactly these bytes, malformed UTF-8 included: what a careless host, a
// pasted buffer or a damaged state could hand over.
juce::String rawBytes (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

void expectSoundParse (const juce::String& text, const std::string& what)
{
    auto phrase = std::make_unique<Phrase>();
    PhraseLabels labels;

    for (const auto pronunciation : { Pronunciation::rules, Pronunciation::dictionary })
        for (const bool english : { false, true })
        {
            parsePhrase (text, english, pronunciation, *phrase, &labels);
            EXPECT_EQ (phraseViolation (*phrase, &labels), "")
                << what << (english ? " (en" : " (sv") << (pronunciation == Pronunciation::rules ? ", rules)" : ", dictionary)");
        }
}

struct Xorshift
{
    std::uint32_t x = 2463534242u;

    std::uint32_t next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

} // namespace

TEST (PhraseRobustness, HostileTexts)
{
    std::string hundredKilobytes;
    Xorshift rng;
    const char* const pieces[] = { "kasta", "NEJ", "the", "machine", "-", ",", ".", "?", "!", "*", "~~",
                                   "12", "\xc3\xa5", "\xc3\x84", "[", "]", "[h e: j]", "ax:", "i^", "\xf0\x9f\x98\x80", " ", " ", "\n" };

    while (hundredKilobytes.size() < 100 * 1024)
        hundredKilobytes += pieces[rng.next() % (sizeof (pieces) / sizeof (pieces[0]))];

    const std::pair<std::string, std::string> cases[] = {
        { "invalid UTF-8",        "hej \xff\xfe \xc3 d\xe5 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf \xe2\x82" },
        { "truncated at the end", "kasta \xf0\x9f\x98" },
        { "control characters",   "\x01hej\x02" "d\xc3\xa5\x7f\x1b[31m ja\xc2\x85nej\x0b\x0c" },
        { "only marks",           "!!! *** ??? ~~~ ;;; ::: \"\" '' () [] {} - , ." },
        { "only digits",          std::string (5000, '7') },
        { "one very long word",   std::string (20000, 'a') },
        { "long consonant run",   "a" + std::string (20000, 'k') + "a" },
        { "many tildes",          "ja" + std::string (100000, '~') },
        { "100 kB of text",       hundredKilobytes },
        { "sounds in brackets",   "[" + [] { std::string s; for (int i = 0; i < 3000; ++i) s += "k a: "; return s; }() + "]" },
        { "brackets in brackets", "[[a] [b]] ]]] [[[ [a i^ i^ i^ i^ i^ i^ i^ i^ i^ i^ i^ i^ i^]! [_ _]" },
        { "unicode spaces",       "hej\xc2\xa0" "d\xc3\xa5\xe2\x80\x83ja\xe3\x80\x80nej\xef\xbb\xbf" "aj" },
    };

    for (const auto& [what, bytes] : cases)
        expectSoundParse (rawBytes (bytes), what);
}

// A cheap stand-in for the fuzz run, so every build checks the invariants over many inputs.
TEST (PhraseRobustness, RandomTexts)
{
    const std::string alphabet = std::string ("aeiouy kstnrlmgbdjhvpfcxqwz KSTNAEO -,.!?*~;:\"'()0123456789\t\n")
                               + "\xc3\xa5\xc3\xa4\xc3\xb6\xc3\xa9\xc3\xbc\xc3\x85\xc3\x84\xc3\x96";
    Xorshift rng;

    for (int round = 0; round < 3000; ++round)
    {
        std::string bytes;
        const int length = (int) (rng.next() % 300);

        for (int i = 0; i < length; ++i)
        {
            const auto r = rng.next();
            bytes += r % 16 == 0 ? (char) (r >> 8) : alphabet[(r >> 8) % alphabet.size()];
        }

        expectSoundParse (rawBytes (bytes), "round " + std::to_string (round));

        if (::testing::Test::HasFailure())
            break;
    }
}

TEST (PhraseRobustness, DecodingReplacesEveryMalformedSequence)
{
    const char bytes[] = "a\xff" "b\xc3" "c\xe2\x82" "d\xed\xa0\x80" "e\xc0\xaf" "f\xc3\xa5";
    const auto decoded = text::decodeUtf8 (bytes, sizeof (bytes) - 1);
    EXPECT_EQ (decoded, std::u32string (U"a\ufffdb\ufffdc\ufffdd\ufffde\ufffd\ufffdf\u00e5"));
}
