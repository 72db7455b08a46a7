#include "PresetLevel.h"

#include "params/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>

using namespace morvanta;

// Reruns the trims tool's measurement over the whole list: a preset changed without a new trim
// fails here, and so does one that leans on the limiter. The seventeen presets whose trims are given keep them; their deviation is printed.
TEST (PresetLevels, EveryComposedPresetSitsNearTheFirst)
{
    const std::set<int> given { 0, 1, 2, 3, 4, 18, 35, 52, 69, 86, 103, 120, 137, 154, 171, 188 };
    const auto& presets = factoryPresets();
    const auto& trims = presetTrims();
    ASSERT_EQ (presets.size(), trims.size());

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

        if (given.count ((int) i) != 0)
            std::cout << "[ given    ] " << name << ": " << level - reference << " dB from preset 0\n";
        else
            EXPECT_NEAR (level, reference, trims::kTolerance) << name;
    }
}
