// Every factory preset falls silent after its last note: no feedback path (echo, plate, shimmer,
// reverb, vocoder) may ring on for ever or run away. Each preset plays chords over a rolling
// transport and a loud input; then the keys are released, the host stops and the input goes quiet,
// and the output has to stay below -120 dBFS within 30 seconds.

#include "Validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace morvanta::lv2test
{
namespace
{

constexpr double rate = 48000.0;
constexpr uint32_t block = 512;
constexpr float silence = 1.0e-6f;        // -120 dBFS
constexpr double allowedSeconds = 30.0;
// Quiet for this long means quiet for good: longer than the longest echo (1.5 beats at the
// slowest tempo the echo follows here) and any reverb pre-delay, so no repeat is still on its way.
constexpr double quietSeconds = 2.0;
constexpr int shards = 8;

struct Decay
{
    double seconds = -1.0; // from the last note-off until the output stayed below -120 dBFS; < 0: never
    float loudest = 0.0f;  // while playing
};

Decay playAndRelease (Rig& rig)
{
    auto& instance = *rig;
    instance.transport().setTempo (120.0);
    instance.transport().start();

    const int chord[] { 48, 55, 60, 64 };
    Decay d;
    uint64_t frame = 0;

    // Two seconds of music: chords changing every half second, a sawtooth at the input.
    for (int b = 0; b < (int) (2.0 * rate / block); ++b)
    {
        if (b % 47 == 0)
            for (size_t k = 0; k < 4; ++k)
                instance.noteOn ((uint32_t) (k * 31), chord[k] + b / 47 % 3, 110);

        if (b % 47 == 40)
            for (size_t k = 0; k < 4; ++k)
                instance.noteOff ((uint32_t) (k * 7), chord[k] + b / 47 % 3);

        for (size_t ch = 0; ch < instance.numInputs(); ++ch)
            for (uint32_t i = 0; i < block; ++i)
                instance.input (ch)[i] = 0.6f * (float) ((frame + i) % 218) / 109.0f - 0.6f;

        rig.run (block);
        frame += block;

        for (size_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < block; ++i)
                d.loudest = std::max (d.loudest, std::abs (instance.output (ch)[i]));
    }

    // The last note-off, the host stops, the input falls silent.
    for (int note = 0; note < 128; ++note)
        instance.noteOff (0, note);

    instance.transport().stop();

    for (size_t ch = 0; ch < instance.numInputs(); ++ch)
        std::fill (instance.input (ch), instance.input (ch) + block, 0.0f);

    const auto quietBlocks = (uint64_t) (quietSeconds * rate / block);
    const auto maxBlocks = (uint64_t) ((allowedSeconds + quietSeconds) * rate / block);
    uint64_t lastLoud = 0, b = 0;

    for (; b < maxBlocks && b - lastLoud < quietBlocks; ++b)
    {
        rig.run (block);

        for (size_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < block; ++i)
                if (std::abs (instance.output (ch)[i]) >= silence)
                    lastLoud = b + 1;
    }

    if (b - lastLoud >= quietBlocks)
        d.seconds = (double) lastLoud * block / rate;

    return d;
}

class EveryPreset : public ::testing::TestWithParam<int>
{
};

// Split into shards so a parallel ctest spreads the 205 presets.
TEST_P (EveryPreset, FallsBelowMinus120dBWithin30Seconds)
{
    const auto& presets = info().presets;
    ASSERT_EQ (presets.size(), 205u);

    std::ostringstream slowest;
    double longest = 0.0;

    for (size_t i = (size_t) GetParam(); i < presets.size(); i += shards)
    {
        SCOPED_TRACE (presets[i].label);
        Rig rig (rate, block);
        rig->restoreState (State::fromPreset (world(), presets[i].uri));

        const auto d = playAndRelease (rig);

        EXPECT_GT (d.loudest, 0.001f) << "the preset was never heard";
        expectClean (rig);

        EXPECT_GE (d.seconds, 0.0) << "still above -120 dBFS " << allowedSeconds << " s after the last note";
        EXPECT_LE (d.seconds, allowedSeconds);

        if (d.seconds > longest)
        {
            longest = d.seconds;
            slowest.str ("");
            slowest << presets[i].label << " (" << d.seconds << " s)";
        }
    }

    std::cout << "[ measured ] slowest decay of this shard: " << slowest.str() << "\n";
}

INSTANTIATE_TEST_SUITE_P (Lv2, EveryPreset, ::testing::Range (0, shards),
                          [] (const auto& p) { return "Shard" + std::to_string (p.param); });

} // namespace
} // namespace morvanta::lv2test
