#include "PresetLevel.h"

#include "params/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>

using namespace morvanta;

// Reruns the trims tool's measurement over the whole list: a preset changed without a new trim
// fails here, and so does one that leans on the limiter. The first five presets and the first of
// each group keep the trims given to them; their deviation is only printed.
TEST (PresetLevels, EveryComposedPresetSitsNearTheFirst)
{
    const auto& presets = factoryPresets();
    const auto& trims = presetTrims();
    ASSERT_EQ (presets.size(), trims.size());

    std::set<size_t> given { 0, 1, 2, 3, 4 };

    for (size_t i = 1; i < presets.size(); ++i)
        if (presets[i].group != presets[i - 1].group)
            given.insert (i);

    double reduction = 0.0;
    const double reference = trims::presetLevelDb (0, trims[0], 48000, &reduction);
    EXPECT_GT (reference, -60.0);
    EXPECT_LT (reduction, 0.3);

    for (size_t i = 1; i < presets.size(); ++i)
    {
        const double level = trims::presetLevelDb ((int) i, trims[i], 48000, &reduction);
        const auto name = presets[i].group + " - " + presets[i].name;
        EXPECT_GT (level, -60.0) << name << " is silent";

        // Audible, but not pressed into the limiter most of the time.
        EXPECT_LT (reduction, 0.3) << name;

        if (given.count (i) != 0)
            std::cout << "[ given    ] " << name << ": " << level - reference << " dB from preset 0\n";
        else
            EXPECT_NEAR (level, reference, trims::kTolerance) << name;
    }
}
