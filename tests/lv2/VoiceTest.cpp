// The voice as a host hears it: onsets on the beat grid, held keys at their pitch, the output
// finite and bounded at every rate and block size.

#include "BundleFixture.h"
#include "Listening.h"

#include <State.h>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <vector>

namespace morvanta::lv2test
{
namespace
{

// Quiet, short syllables on a plain voice: every step starts from silence.
std::unique_ptr<Instance> plainVoice (double rate, uint32_t block)
{
    auto instance = newInstance (rate, block);
    // Eight syllables give the beat-grid test one onset per sixteenth step to look for, in order.
    setText (*instance, "a a a a a a a a");

    for (const auto& [id, value] : std::vector<std::pair<std::string, float>> {
             { "gate", 0.1f }, { "rummix", 0.0f }, { "ekomix", 0.0f }, { "bars", 0.0f }, { "autotune", 0.0f },
             { "melody", 0.0f }, { "vibrato", 0.0f }, { "glide", 0.002f } })
        instance->setParameter (0, id, value);

    return instance;
}

std::vector<float> play (Instance& instance, int frames, uint32_t block)
{
    std::vector<float> out;

    // The loop runs whole blocks while `done < frames`, so the result is rounded up to a multiple
    // of `block`: 48000 frames at 256 give 188 blocks, 48128 samples.
    for (int done = 0; done < frames; done += (int) block)
    {
        instance.run (block);
        out.insert (out.end(), instance.output (0), instance.output (0) + block);
    }

    return out;
}

TEST (Voice, OnsetsFallOnTheSixteenthGrid)
{
    auto instance = plainVoice (48000.0, 256);
    instance->transport().setTempo (120.0);
    instance->transport().start();

    // At 48 kHz, 48000 frames is one second, long enough to cover eight sixteenth steps at 120
    // BPM.
    const auto out = play (*instance, 48000, 256);
    const int latency = (int) instance->latency();
    std::vector<int> onsets;

    // An onset: the first sample at or above -80 dB after at least 200 samples below it (the DC
    // blocker leaves a decaying residue, never exact zeros).
    for (size_t i = 0; i < out.size(); ++i)
    {
        bool quietBefore = true;

        // Near the start the window is clipped to begin at sample 0, so a loud sample at index 0
        // also counts as an onset.
        for (size_t k = i >= 200 ? i - 200 : 0; k < i && quietBefore; ++k)
            quietBefore = std::abs (out[k]) < 1e-4f;

        if (quietBefore && std::abs (out[i]) >= 1e-4f)
            onsets.push_back ((int) i);
    }

    // One second holds grid points 0 through 42000, which is eight steps, so at least seven onsets
    // are required.
    ASSERT_GE (onsets.size(), 7u) << ::testing::PrintToString (onsets);

    for (size_t k = 0; k < onsets.size(); ++k)
    {
        // At 120 BPM a beat is 0.5 s, or 24000 samples, so a sixteenth is 6000 samples. The k-th
        // onset found must lie no earlier than its step and no later than 32 samples plus the
        // reported latency after it.
        const int grid = (int) k * 6000;
        EXPECT_GE (onsets[k], grid) << k;
        EXPECT_LE (onsets[k], grid + 32 + latency) << k;
    }
}

TEST (Voice, HeldKeySoundsAtItsPitch)
{
    for (const int key : { 45, 57, 64 })
    {
        auto instance = plainVoice (48000.0, 256);
        instance->setParameter (0, "play", 2.0f);   // "Tangent": the key says a syllable and holds it
        instance->noteOn (0, key, 100);

        const auto out = play (*instance, 48000, 256);
        const double hz = estimateHz (out, 12000, 9600, 48000.0);
        // Equal temperament with key 69 at 440 Hz: key 57 gives 220 Hz, key 45 gives 110 Hz, and
        // key 64 gives about 329.6 Hz.
        const double expected = 440.0 * std::pow (2.0, (key - 69) / 12.0);
        EXPECT_NEAR (1200.0 * std::log2 (hz / expected), 0.0, 10.0) << "key " << key << ": " << hz << " Hz";
    }
}

TEST (Voice, KeyStartsStepZeroOnItsSampleWhileTheHostIsStopped)
{
    auto instance = plainVoice (48000.0, 512);
    // Two seconds of nothing: 2048 samples run with no key held before the key arrives inside the
    // next block.
    play (*instance, 2048, 512);
    instance->noteOn (300, 60, 100);
    const auto out = play (*instance, 512, 512);
    const int latency = (int) instance->latency();

    int first = -1;

    // If every sample stays exactly zero, `first` stays -1 and the `EXPECT_GE` below fails.
    for (int i = 0; i < 512 && first < 0; ++i)
        if (out[(size_t) i] != 0.0f)
            first = i;

    EXPECT_GE (first, 300);
    EXPECT_LE (first, 300 + latency);
}

struct RateBlock
{
    double rate;
    uint32_t block;
};

class FiniteAndBounded : public ::testing::TestWithParam<RateBlock>
{
};

TEST_P (FiniteAndBounded, WithNotesAndTransport)
{
    const auto c = GetParam();
    auto instance = newInstance (c.rate, c.block);
    instance->transport().setTempo (140.0);
    instance->transport().start();
    instance->setParameter (0, "kor", 6.0f);
    instance->setParameter (0, "source", 2.0f);

    float peak = 0.0f;
    size_t bad = 0;
    // One second of audio, rounded up to whole blocks: at 44100 Hz with 4096-sample blocks that is
    // 11 blocks.
    const auto frames = (uint32_t) c.rate;

    for (uint32_t done = 0; done < frames; done += c.block)
    {
        // A key goes down on every 97th block, with no note-off, so the keys pile up. The key is
        // 48 plus the block index mod 24, staying within 48..71. With 4096-sample blocks only
        // block 0 qualifies.
        if (done % (c.block * 97) == 0)
            instance->noteOn (0, 48 + (int) (done / c.block) % 24, 100);

        instance->run (c.block);

        // Both output channels are checked for non-finite values and for the peak.
        for (size_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < c.block; ++i)
            {
                const float v = instance->output (ch)[i];
                bad += std::isfinite (v) ? 0 : 1;
                peak = std::max (peak, std::abs (v));
            }
    }

    EXPECT_EQ (bad, 0u);
    EXPECT_GT (peak, 0.01f);
    EXPECT_LE (peak, 0.98f);   // the limiter's ceiling
}

INSTANTIATE_TEST_SUITE_P (Lv2, FiniteAndBounded,
                          ::testing::Values (RateBlock { 44100, 1 }, RateBlock { 44100, 64 }, RateBlock { 44100, 4096 },
                                             RateBlock { 48000, 1 }, RateBlock { 48000, 64 }, RateBlock { 48000, 4096 },
                                             RateBlock { 96000, 1 }, RateBlock { 96000, 64 }, RateBlock { 96000, 4096 }),
                          [] (const auto& p) { return "Hz" + std::to_string ((int) p.param.rate) + "_Block" + std::to_string (p.param.block); });

} // namespace
} // namespace morvanta::lv2test
