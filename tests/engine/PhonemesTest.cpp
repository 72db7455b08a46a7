/*
 * Checks the phoneme table behind phDef and phSymbol. The tests cover which class each block of
 * ids belongs to, a few rows' exact values, rules that hold for every row, how out-of-range ids
 * are clamped, and that each symbol is distinct.
 */
#include "engine/Phonemes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace morvanta;

TEST (Phonemes, ClassesCoverTheirIdRanges)
{
    struct Range { int first, last; PhonemeClass cls; };

    // The ranges run in order and without gaps from id 0 to id 42, and every id in them is checked
    // once.
    const Range ranges[] = {
        { 0, 0, PhonemeClass::Pause },
        { 1, 18, PhonemeClass::Vowel },
        { 19, 21, PhonemeClass::Nasal },
        { 22, 24, PhonemeClass::Liquid },
        { 25, 26, PhonemeClass::Glide },
        { 27, 31, PhonemeClass::VoicelessFricative },
        { 32, 32, PhonemeClass::Aspirate },
        { 33, 36, PhonemeClass::VoicedFricative },
        { 37, 39, PhonemeClass::VoicelessStop },
        { 40, 42, PhonemeClass::VoicedStop },
    };

    int covered = 0;

    for (const auto& r : ranges)
    {
        for (int id = r.first; id <= r.last; ++id, ++covered)
        {
            EXPECT_EQ (phDef (id).phClass, r.cls) << id;
            EXPECT_EQ (isVowelPhoneme (id), r.cls == PhonemeClass::Vowel) << id;
        }
    }

    // covered ends at 43, so this test fails if the table gains a row that no range lists.
    EXPECT_EQ (covered, kNumPhonemes);
}

TEST (Phonemes, RowsHoldTheirTargets)
{
    const auto& a = phDef (9);   // ɑ
    EXPECT_EQ (a.f1, 640.0f);
    EXPECT_EQ (a.f2, 1000.0f);
    EXPECT_EQ (a.f3, 2450.0f);
    EXPECT_EQ (a.bw1, 80.0f);
    EXPECT_EQ (a.bw2, 90.0f);
    EXPECT_EQ (a.bw3, 140.0f);
    EXPECT_EQ (a.voice, 1.0f);
    EXPECT_EQ (a.noise, 0.0f);
    EXPECT_EQ (a.durMs, 130.0f);

    const auto& r = phDef (23);   // the Swedish r, the one liquid with noise
    EXPECT_EQ (r.voice, 0.7f);
    EXPECT_EQ (r.noise, 0.1f);
    EXPECT_EQ (r.noiseHz, 1800.0f);
    EXPECT_EQ (r.noiseBw, 1500.0f);
    EXPECT_EQ (r.durMs, 40.0f);

    const auto& h = phDef (32);
    EXPECT_EQ (h.noise, 0.6f);
    EXPECT_EQ (h.noiseHz, 0.0f);
    EXPECT_EQ (h.durMs, 60.0f);

    const auto& z = phDef (34);
    EXPECT_EQ (z.voice, 0.45f);
    EXPECT_EQ (z.noise, 0.6f);
    EXPECT_EQ (z.noiseHz, 6500.0f);

    EXPECT_EQ (phDef (0).voice, 0.0f);
    EXPECT_EQ (phDef (0).durMs, 60.0f);
    EXPECT_EQ (phDef (17).durMs, 80.0f);   // ə, the fallback context vowel

    // Only vowels are fully voiced; silent rows carry no noise band of their own.
    for (int id = 0; id < kNumPhonemes; ++id)
    {
        const auto& d = phDef (id);
        // Voice is exactly 1.0 for vowels and for nothing else, so a consonant at full voice would
        // fail here.
        EXPECT_EQ (d.voice == 1.0f, isVowelPhoneme (id)) << id;
        EXPECT_GT (d.durMs, 0.0f) << id;
        EXPECT_TRUE (d.f1 < d.f2 && d.f2 < d.f3) << id;

        // Only one direction is checked: h has noise but a noiseHz of 0, so noise does not require
        // a band.
        if (d.noise == 0.0f)
        {
            EXPECT_EQ (d.noiseHz, 0.0f) << id;
        }
    }
}

TEST (Phonemes, IdsPastTheEndReadTheLastRow)
{
    for (const int id : { 43, 44, 100, 255, 100000 })
    {
        // The address comparison shows that ids past the end read the same row 42 rather than a
        // copy of it.
        EXPECT_EQ (&phDef (id), &phDef (42)) << id;
        EXPECT_STREQ (phSymbol (id), "g") << id;
    }

    EXPECT_EQ (phDef (42).phClass, PhonemeClass::VoicedStop);
    EXPECT_EQ (phDef (42).durMs, 65.0f);
    // Negative ids clamp the other way, to row 0.
    EXPECT_EQ (&phDef (-1), &phDef (0));
}

TEST (Phonemes, SymbolsAreDistinct)
{
    std::set<std::string> seen;

    for (int id = 0; id < kNumPhonemes; ++id)
        EXPECT_TRUE (seen.insert (phSymbol (id)).second) << id;

    EXPECT_STREQ (phSymbol (8), "\xc5\x93");    // œ
    EXPECT_STREQ (phSymbol (30), "\xc9\x95");   // ɕ
    EXPECT_STREQ (phSymbol (35), "\xc3\xb0");   // ð
}
