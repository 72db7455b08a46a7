#include "text/Phrase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace morvanta;

TEST (Phrase, EmptyStateIsAllGaps)
{
    const auto phrase = std::make_unique<Phrase>();
    EXPECT_EQ (phrase->numSyllables, 0);
    EXPECT_EQ (phrase->numEvents, 0);
    EXPECT_EQ (phrase->numWords, 0);

    for (const auto& e : phrase->events)
    {
        EXPECT_EQ (e.syllable, -1);
        EXPECT_EQ (e.stretch, 0);
        EXPECT_FALSE (e.stutter);
    }

    for (const auto& s : phrase->syllables)
        EXPECT_EQ (s.count, 0);
}

TEST (Phrase, FullPhraseCopiesByteForByte)
{
    auto a = std::make_unique<Phrase>();
    auto b = std::make_unique<Phrase>();

    for (int i = 0; i < kMaxSyllables; ++i)
    {
        auto& s = a->syllables[i];
        s.count = kMaxPhonemesPerSyllable;

        for (int k = 0; k < kMaxPhonemesPerSyllable; ++k)
        {
            s.ph[k] = (std::uint8_t) ((i + k) % 43);
            s.marks[k] = (std::uint8_t) (k % 3);
        }

        s.nucleus = 3;
        s.wordIndex = (std::int16_t) (i / 2);
        s.wordStart = i % 2 == 0;
        s.wordEnd = i % 2 == 1;
        s.emphasis = i % 5 == 0;
        s.question = i % 7 == 0;
    }

    for (int i = 0; i < kMaxEvents; ++i)
        a->events[i] = { (std::int16_t) (i % 3 == 0 ? -1 : i % kMaxSyllables), (std::uint8_t) (i % 8), i % 4 == 0 };

    a->numSyllables = kMaxSyllables;
    a->numEvents = kMaxEvents;
    a->numWords = 96;

    b->copyFrom (*a);
    EXPECT_EQ (std::memcmp (a.get(), b.get(), sizeof (Phrase)), 0);

    b->reset();
    EXPECT_EQ (b->numSyllables, 0);
    EXPECT_EQ (b->events[5].syllable, -1);
}

TEST (G2pOut, AddKeepsTheFourListsParallel)
{
    g2p::Out out;

    for (int i = 0; i < 25; ++i)
        out.add (i % 43, i, (unsigned char) (i % 3), i % 4 == 1);

    EXPECT_EQ (out.ph.size(), 25u);
    EXPECT_EQ (out.marks.size(), 25u);
    EXPECT_EQ (out.src.size(), 25u);
    EXPECT_EQ (out.glide.size(), 25u);
    EXPECT_EQ (out.ph[7], 7);
    EXPECT_EQ (out.src[24], 24);
    EXPECT_EQ (out.marks[5], 2);
    EXPECT_TRUE (out.glide[5]);
}
