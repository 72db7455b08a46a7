// The factory presets as a host offers them: the bundle's LV2 presets, applied through lilv.

#include "BundleFixture.h"

#include <State.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace morvanta::lv2test
{
namespace
{

const PresetInfo& presetLabelled (const std::string& label)
{
    for (const auto& p : info().presets)
        if (p.label == label)
            return p;

    static const PresetInfo none {};
    ADD_FAILURE() << "no preset labelled " << label;
    return none;
}

TEST (Presets, TheBundleOffersAllProgramsByName)
{
    const auto& presets = info().presets;
    EXPECT_EQ (presets.size(), 205u);

    std::set<std::string> labels;

    for (const auto& p : presets)
        labels.insert (p.label);

    EXPECT_EQ (labels.size(), presets.size());

    for (const char* label : { "ROBOT - Verkm\xc3\xa4staren", "VOCODER - Kraftverk", "ACID - 303 Pratar", "FRYS - Kosmisk",
                               "K\xc3\x96R - Kvintk\xc3\xb6r", "SP\xc3\x96KE - Viskning Tangent" })
        EXPECT_EQ (labels.count (label), 1u) << label;
}

TEST (Presets, ApplyingAPresetLoadsItsValuesAndText)
{
    auto instance = newInstance();
    instance->restoreState (State::fromPreset (world(), presetLabelled ("ACID - 303 Pratar").uri));
    instance->run (64);

    const auto doc = stateXml (*instance);
    EXPECT_EQ (doc.attribute ("text").value_or (""), "syra syra syra");
    EXPECT_EQ (doc.attribute ("group").value_or (""), "ACID");
    EXPECT_NEAR (doc.param ("vol").value_or (99.0), -11.6, 1e-4);
    EXPECT_EQ (doc.param ("source").value_or (-1.0), 4.0);
    EXPECT_EQ (doc.param ("scale").value_or (-1.0), 2.0);
    EXPECT_EQ (doc.param ("oct").value_or (-9.0), 0.0);   // not in the preset: back to its default
}

// A project saved with preset 171 loaded plays back sample for sample in a new instance.
TEST (Presets, SavedPresetReproducesItsOutput)
{
    auto first = newInstance (48000.0, 256);
    first->restoreState (State::fromPreset (world(), presetLabelled ("ACID - 303 Pratar").uri));
    first->run (0);
    const auto saved = first->saveState();

    auto second = newInstance (48000.0, 256);
    second->restoreState (saved);

    for (auto* instance : { first.get(), second.get() })
    {
        instance->transport().setTempo (126.0);
        instance->transport().start();
    }

    size_t differing = 0;
    float peak = 0.0f;

    for (int b = 0; b < 375; ++b)   // two seconds
    {
        for (auto* instance : { first.get(), second.get() })
        {
            if (b == 40)
                instance->noteOn (17, 52, 100);

            if (b == 200)
                instance->noteOff (3, 52);

            for (size_t ch = 0; ch < 2; ++ch)
                for (uint32_t i = 0; i < 256; ++i)
                    instance->input (ch)[i] = 0.1f * (float) std::sin (0.01 * (b * 256 + (int) i));

            instance->run (256);
        }

        for (size_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < 256; ++i)
            {
                differing += first->output (ch)[i] != second->output (ch)[i] ? 1 : 0;
                peak = std::max (peak, std::abs (first->output (ch)[i]));
            }
    }

    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (differing, 0u);
}

} // namespace
} // namespace morvanta::lv2test
