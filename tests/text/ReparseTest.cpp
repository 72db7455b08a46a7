#include "../support/AllocationCounter.h"
#include "../support/ProcessorHarness.h"

#include "text/PhraseParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using namespace morvanta;

namespace
{

void setLanguage (MorvantaProcessor& p, bool english)
{
    p.apvts.getParameter ("lang")->setValueNotifyingHost (english ? 1.0f : 0.0f);
}

std::unique_ptr<Phrase> parsed (const char* utf8, bool english = false)
{
    auto phrase = std::make_unique<Phrase>();
    parsePhrase (juce::String::fromUTF8 (utf8), english, *phrase, nullptr);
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

TEST (Reparse, NextBlockPlaysTheNewPhraseWithoutAllocating)
{
    MorvantaProcessor p;
    BlockRunner run (p);
    run.run (64);

    p.setText (juce::String::fromUTF8 ("K\xc3\xa4nn basen - HELA natten!"), false);
    EXPECT_TRUE (p.isPhrasePending());

    alloccount::Counts counts;
    {
        alloccount::ScopedAllocationCount scope;
        run.run (64);
        counts = scope.counts();
    }

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_FALSE (p.isPhrasePending());
    EXPECT_TRUE (same (p.getAudioPhrase(), p.getScratchPhrase()));
    EXPECT_GT (p.getAudioPhrase().numSyllables, 0);
}

// Texts set on the message thread while another thread runs blocks: every block must play one of
// the parsed phrases whole, never a mix of two.
TEST (Reparse, AudioThreadOnlyEverSeesWholePhrases)
{
    MorvantaProcessor p;
    BlockRunner run (p, 48000.0, 64);

    const char* const texts[] = { "kasta lana v\xc3\xa4stra kaffe - ja~~~", "The machine never stops~~ hej* hej" };
    const auto a = parsed (texts[0]);
    const auto b = parsed (texts[1]);

    p.setText (juce::String::fromUTF8 (texts[0]), false);
    run.run (64);
    ASSERT_TRUE (same (p.getAudioPhrase(), *a));

    std::atomic<bool> done { false };
    std::atomic<int> seenA { 0 }, seenB { 0 }, torn { 0 };

    std::thread audio ([&]
    {
        while (! done.load())
        {
            run.run (64);
            const Phrase& now = p.getAudioPhrase();

            if (same (now, *a))
                ++seenA;
            else if (same (now, *b))
                ++seenB;
            else
                ++torn;
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    for (int i = 0; i < 20000 || seenA.load() < 100 || seenB.load() < 100; ++i)
    {
        p.setText (juce::String::fromUTF8 (texts[(i + 1) % 2]), false);

        if (std::chrono::steady_clock::now() > deadline)
            break;
    }

    done = true;
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (seenA.load(), 100);
    EXPECT_GE (seenB.load(), 100);
}
