// The same performance through both formats: notes, a rolling transport at 120 BPM and parameter
// changes must come out of the VST3 build exactly as out of the LV2 build.

#include "Scenario.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvanta::vst3test
{
namespace
{

struct Setting
{
    double sampleRate;
    int blockSize;
};

class Vst3Render : public ::testing::TestWithParam<Setting> {};

float peakOf (const Rendered& r)
{
    float peak = 0.0f;

    for (const auto* channel : { &r.left, &r.right })
        for (const float v : *channel)
            peak = std::max (peak, std::abs (v));

    return peak;
}

TEST_P (Vst3Render, BothFormatsRenderTheSameSamples)
{
    const auto scenario = standardScenario (GetParam().sampleRate, GetParam().blockSize);
    const auto lv2 = renderLv2 (scenario);
    const auto vst3 = renderVst3 (scenario);

    ASSERT_EQ (lv2.left.size(), (size_t) scenario.length);
    ASSERT_EQ (vst3.left.size(), (size_t) scenario.length);
    EXPECT_GT (peakOf (lv2), 0.01f) << "a silent scenario proves nothing";

    const int at = firstDifference (lv2, vst3);
    EXPECT_EQ (at, -1) << "first difference at sample " << at << ": LV2 " << lv2.left[(size_t) std::max (0, at)]
                       << ", VST3 " << vst3.left[(size_t) std::max (0, at)];
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, Vst3Render,
                          ::testing::Values (Setting { 44100.0, 64 }, Setting { 44100.0, 441 }, Setting { 44100.0, 1024 },
                                             Setting { 48000.0, 32 }, Setting { 48000.0, 512 }, Setting { 48000.0, 1000 }),
                          [] (const auto& info)
                          {
                              return std::to_string ((int) info.param.sampleRate) + "Hz_" + std::to_string (info.param.blockSize);
                          });

} // namespace
} // namespace morvanta::vst3test
