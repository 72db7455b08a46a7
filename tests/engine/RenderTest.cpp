/*
 * Runs the Engine's audio path through renderSpan and checks the pitch helpers autotuneSnap and
 * choirIntervals. RenderEngine holds a phrase with the one syllable m a and two one-second buffers
 * at 48 kHz. render clears both buffers, then renders the requested number of samples with the
 * given params. After a trigger and a render, the tests read the glided note, the buffer contents
 * and the state of each voice.
 */
#include "../support/EngineFixture.h"

#include "engine/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvanta;

namespace
{

struct RenderEngine
{
    PhraseBuilder words;
    Engine e;
    // Each buffer holds 48000 samples, one second, and no render may ask for more than that.
    std::vector<float> left = std::vector<float> (48000), right = std::vector<float> (48000);

    RenderEngine()
    {
        e.prepare (48000.0);
        e.setPhrase (words.phrase.get());
        words.syllable ({ ph::m, ph::a });
    }

    void render (int samples, const Params& p)
    {
        // Clearing both buffers first means each check sees only the samples of this one render.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        e.renderSpan (left.data(), right.data(), nullptr, 0, samples, p);
    }
};

} // namespace

TEST (Pitch, AutotuneSnapsToTheNearestScaleNote)
{
    // 47.2 snaps up to 48 while 46.9 snaps down to 46, so the nearest scale note wins by distance
    // even below the root.
    const struct { float in; int root; int scale; float out; } cases[] {
        { 61.4f, 50, 1, 61.0f }, { 63.6f, 50, 1, 64.0f }, { 62.0f, 50, 1, 62.0f }, { 60.5f, 48, 6, 60.0f },
        { 59.6f, 48, 0, 60.0f }, { 47.2f, 48, 0, 48.0f }, { 46.9f, 48, 0, 46.0f }, { 58.5f, 48, 0, 58.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (autotuneSnap (c.in, c.root, c.scale), c.out) << c.in;
}

TEST (Pitch, ChoirVoicings)
{
    float iv[4];
    // The return value is the number of voices written to iv: type 0 gives 1, type 6 gives 4 with
    // the top voice at +10, type 8 gives 3 with -12 first, and the unknown type 42 falls back to
    // 1.
    EXPECT_EQ (choirIntervals (0, nullptr, 0, iv), 1);
    EXPECT_EQ (choirIntervals (6, nullptr, 0, iv), 4);
    EXPECT_EQ (iv[3], 10.0f);
    EXPECT_EQ (choirIntervals (8, nullptr, 0, iv), 3);
    EXPECT_EQ (iv[0], -12.0f);
    EXPECT_EQ (choirIntervals (42, nullptr, 0, iv), 1);

    const int keys[] { 60, 64, 67 };
    // Type 9 voices the held keys relative to the highest one: 67, 64 and 60 become 0, -3 and -7.
    ASSERT_EQ (choirIntervals (9, keys, 3, iv), 3);
    EXPECT_EQ (iv[0], 0.0f);
    EXPECT_EQ (iv[1], -3.0f);
    EXPECT_EQ (iv[2], -7.0f);
    EXPECT_EQ (choirIntervals (9, keys, 1, iv), 1);
}

TEST (Render, QuestionsRiseWithSpeechMelody)
{
    for (const bool prat : { true, false })
    {
        RenderEngine r;
        r.words.phrase->syllables[0].question = true;
        const auto p = paramsWith ({ { P::melody, prat ? 1.0f : 0.0f }, { P::glide, 0.002f } });
        r.e.triggerSyllable (0, 0.5f, p, 60.0f, 0.0f, false, 0);
        r.render (12000, p);   // a quarter second
        // At glide 0.002 the note has settled within a quarter second: 62.5 when the speech melody
        // raises the question, 60 when it does not.
        EXPECT_NEAR (r.e.getGlidedNote(), prat ? 62.5f : 60.0f, 0.05f);
    }
}

TEST (Render, GlideIsTwentyTimesFasterAtFullAutotune)
{
    RenderEngine r;
    const auto p = paramsWith ({ { P::autotune, 1.0f }, { P::glide, 0.5f }, { P::scale, 6 } });
    r.e.triggerSyllable (0, 1.0f, p, 60.0f, 0.0f, false, 0);
    r.render (32, p);
    r.e.triggerSyllable (0, 1.0f, p, 72.0f, 0.0f, false, 0);   // an octave jump; autotune snaps the intonation away
    r.render (1200, p);       // one time constant of 0.025 s
    // Glide 0.5 divided by 20 is a time constant of 0.025 s, which is 1200 samples. After one time
    // constant the 12-note jump has e^-1 of its distance left: 72 - 12 * 0.368 is about 67.6.
    EXPECT_NEAR (r.e.getGlidedNote(), 72.0f - 12.0f * std::exp (-1.0f) - 1.2f * 0.0f, 0.6f);
}

TEST (Render, DirectPathSpeaksAndStaysFinite)
{
    RenderEngine r;
    const auto p = paramsWith ({ { P::kor, 6 }, { P::kormix, 1.0f }, { P::breath, 0.5f }, { P::formant, 12 } });
    r.e.triggerSyllable (0, 0.3f, p, 57.0f, 0.0f, false, 0);
    // 14400 samples at 48 kHz is 0.3 s, the same as the syllable length in the trigger.
    r.render (14400, p);

    double energyL = 0, energyR = 0;

    for (int i = 0; i < 14400; ++i)
    {
        ASSERT_TRUE (std::isfinite (r.left[(size_t) i]) && std::isfinite (r.right[(size_t) i]));
        energyL += r.left[(size_t) i] * r.left[(size_t) i];
        energyR += r.right[(size_t) i] * r.right[(size_t) i];
    }

    EXPECT_GT (energyL, 1.0);
    EXPECT_GT (energyR, 1.0);
    EXPECT_NE (r.left[7000], r.right[7000]);   // width and detune part the channels

    // The vocoder's path leaves the direct voice where it was.
    RenderEngine v;
    const auto vocoder = paramsWith ({ { P::route, 1 } });
    v.e.triggerSyllable (0, 0.3f, vocoder, 57.0f, 0.0f, false, 0);
    v.render (4800, vocoder);
    // With route 1 only the text voice walks its segments, so the direct voice stays at segment 0.
    EXPECT_EQ (v.e.getDirectVoice().segmentIndex, 0);
    EXPECT_GT (v.e.getTextVoice().segmentIndex, 0);
}

TEST (Render, VibratoFadesInAfterEachTrigger)
{
    RenderEngine r;
    const auto p = paramsWith ({ { P::vibrato, 1.0f }, { P::glide, 0.002f } });
    r.e.triggerSyllable (0, 1.0f, p, 60.0f, 0.0f, false, 0);

    float maxDeviationEarly = 0, maxDeviationLate = 0;

    for (int chunk = 0; chunk < 1500; ++chunk)
    {
        r.e.renderSpan (r.left.data(), r.right.data(), nullptr, 0, 32, p);
        const float dev = std::abs (r.e.getGlidedNote() - 60.0f);

        if (chunk < 10)
            maxDeviationEarly = std::max (maxDeviationEarly, dev);
        else if (chunk > 400)
            maxDeviationLate = std::max (maxDeviationLate, dev);
    }

    // The first 10 chunks cover 320 samples, under 7 ms, where vibrato is still below 0.1. After
    // chunk 400, past 12800 samples, its depth has reached about 0.7 of a note.
    EXPECT_LT (maxDeviationEarly, 0.1f);
    EXPECT_NEAR (maxDeviationLate, 0.7f, 0.05f);
}
