#include "../support/Utf8.h"

#include "processor/MorvantaProcessor.h"
#include "text/WordDice.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace morvanta;

namespace
{

void setLang (MorvantaProcessor& p, float value)
{
    auto* lang = p.apvts.getParameter ("lang");
    lang->setValueNotifyingHost (lang->convertTo0to1 (value));
}

bool isBuiltFromLists (const juce::String& phrase, const juce::StringArray& l1, const juce::StringArray& l2,
                       const juce::StringArray& l3)
{
    for (const auto& head : l1)
        for (const auto& middle : l2)
        {
            const auto base = head + " " + middle;
            auto candidates = juce::StringArray { base };

            for (const auto& tail : l3)
                candidates.add (base + " - " + tail);

            for (const auto& plain : candidates)
                for (int d = 0; d < 4; ++d)
                    if (words::decorate (plain, d) == phrase)
                        return true;
        }

    return false;
}

} // namespace

TEST (WordDice, ListsHoldTheirEntries)
{
    EXPECT_EQ (words::sv1().size(), 20);
    EXPECT_EQ (words::sv2().size(), 12);
    EXPECT_EQ (words::sv3().size(), 10);
    EXPECT_EQ (words::en1().size(), 10);
    EXPECT_EQ (words::en2().size(), 8);
    EXPECT_EQ (words::en3().size(), 8);

    EXPECT_EQ (words::sv1()[16], utf8 ("\xc3\xa5nga"));
    EXPECT_EQ (words::sv1()[12], utf8 ("st\xc3\xa5let"));
    EXPECT_EQ (words::sv3()[8], utf8 ("i m\xc3\xb6rkret"));
    EXPECT_EQ (words::en3()[7], "together");
}

TEST (WordDice, Decorations)
{
    EXPECT_EQ (words::decorate (utf8 ("st\xc3\xa5let lever"), 0), utf8 ("ST\xc3\x85LET LEVER"));
    EXPECT_EQ (words::decorate ("pulsen dansar", 1), "pulsen* dansar");
    EXPECT_EQ (words::decorate ("the night never stops - tonight", 1), "the* night never stops - tonight");
    EXPECT_EQ (words::decorate ("the night never stops - tonight", 2), "the night never stops - tonight~~");
    EXPECT_EQ (words::decorate ("pulsen dansar", 3), "pulsen dansar");
}

// The generator's values for these seeds (a 48-bit LCG: nextBool is bit 30 of a draw, nextInt(n)
// the draw times n shifted down by 32), pushed through the lists by hand.
TEST (WordDice, SeededDrawsFollowTheOrder)
{
    struct Case { juce::int64 seed; bool english; const char* phrase; };
    const Case cases[] {
        // tail 8, middle 5, head 8, decoration 3
        { 987654321, false, "skiftet andas - i m\xc3\xb6rkret" },
        // tail 6, middle 3, head 4, decoration 3
        { 987654321, true, "the system keeps moving - on the floor" },
        // no tail; middle 8, head 17, decoration 1
        { 1, false, "betong* stiger" },
        // no tail; middle 5, head 8, decoration 1
        { 1, true, "the* pulse breaks down" },
        // no tail; middle 5, head 14, decoration 2
        { 2, false, "varvet andas~~" },
        // no tail; middle 7, head 3, decoration 0
        { 5, false, "MASKINEN FALLER" },
    };

    for (const auto& c : cases)
    {
        juce::Random random (c.seed);
        EXPECT_EQ (words::randomText (random, c.english), utf8 (c.phrase)) << c.seed << " " << c.english;
    }
}

TEST (WordDice, EveryPhraseComesFromTheListsOfItsLanguage)
{
    juce::Random random (4242);
    int tails = 0, decorated[4] {};

    for (int i = 0; i < 400; ++i)
    {
        const bool english = i % 2 == 1;
        const auto phrase = words::randomText (random, english);

        if (english)
            ASSERT_TRUE (isBuiltFromLists (phrase, words::en1(), words::en2(), words::en3())) << phrase;
        else
            ASSERT_TRUE (isBuiltFromLists (phrase, words::sv1(), words::sv2(), words::sv3())) << phrase;

        tails += phrase.contains (" - ") ? 1 : 0;

        if (phrase.endsWith ("~~"))          ++decorated[2];
        else if (phrase.contains ("* "))     ++decorated[1];
        else if (phrase == phrase.toUpperCase()) ++decorated[0];
        else                                  ++decorated[3];
    }

    // Every branch of the draws is reached.
    EXPECT_GT (tails, 100);
    EXPECT_LT (tails, 300);

    for (int d : decorated)
        EXPECT_GT (d, 50);
}

TEST (WordDice, ProcessorFollowsLangAndItsSeed)
{
    MorvantaProcessor p;

    p.seedRandom (987654321);
    EXPECT_EQ (p.randomText(), utf8 ("skiftet andas - i m\xc3\xb6rkret"));

    setLang (p, 1.0f);
    p.seedRandom (987654321);
    EXPECT_EQ (p.randomText(), "the system keeps moving - on the floor");
}

TEST (WordDice, ActionStoresParsesAndRecordsOneUndoStep)
{
    MorvantaProcessor p;
    const auto before = p.getText();
    const int depth = p.undoDepth();
    const int parses = p.parseCount.load();

    p.seedRandom (987654321);
    const auto phrase = p.wordDice();

    EXPECT_EQ (phrase, utf8 ("skiftet andas - i m\xc3\xb6rkret"));
    EXPECT_EQ (p.getText(), phrase);
    EXPECT_EQ (p.undoDepth(), depth + 1);
    EXPECT_EQ (p.parseCount.load(), parses + 1);
    EXPECT_GT (p.getScratchPhrase().numSyllables, 0);

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getText(), before);
}

TEST (WordDice, UpperCasedPhraseParsesLikeThePlainOne)
{
    MorvantaProcessor p;
    p.setText ("maskinen faller", false);
    const auto plain = p.getScratchPhrase();
    const auto plainLabels = p.getLabels().all().joinIntoString ("|").toLowerCase();

    p.seedRandom (5);
    EXPECT_EQ (p.wordDice(), "MASKINEN FALLER");
    const auto& shouted = p.getScratchPhrase();

    ASSERT_EQ (shouted.numSyllables, plain.numSyllables);
    ASSERT_EQ (shouted.numEvents, plain.numEvents);

    for (int i = 0; i < plain.numSyllables; ++i)
    {
        const auto& a = shouted.syllables[i];
        const auto& b = plain.syllables[i];
        EXPECT_EQ (a.count, b.count) << i;
        EXPECT_EQ (0, std::memcmp (a.ph, b.ph, a.count)) << i;
        EXPECT_EQ (0, std::memcmp (a.marks, b.marks, a.count)) << i;
        EXPECT_EQ (a.emphasis, b.emphasis) << i;
        EXPECT_EQ (a.nucleus, b.nucleus) << i;
    }

    for (int i = 0; i < plain.numEvents; ++i)
    {
        EXPECT_EQ (shouted.events[i].syllable, plain.events[i].syllable) << i;
        EXPECT_EQ (shouted.events[i].stretch, plain.events[i].stretch) << i;
        EXPECT_EQ (shouted.events[i].stutter, plain.events[i].stutter) << i;
    }

    EXPECT_EQ (p.getLabels().all().joinIntoString ("|").toLowerCase(), plainLabels);
}

TEST (WordDice, RepeatedRollsKeepTheUndoLimit)
{
    MorvantaProcessor p;
    p.seedRandom (77);

    for (int i = 0; i < 40; ++i)
        p.wordDice();

    EXPECT_EQ (p.undoDepth(), 30);
}
