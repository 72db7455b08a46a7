// morvanta-trims: measures every factory preset and prints the level trims that bring each within
// the tolerance of the first preset. Exits 1 when some preset cannot get there within the limits.
#include "PresetLevel.h"

#include "params/Presets.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace
{

// Trims fixed by hand; the tool reports these and leaves them be.
bool isFixed (int preset)
{
    static const std::set<int> fixed { 0, 1, 2, 3, 4, 18, 35, 52, 69, 86, 103, 120, 137, 154, 171, 188 };
    return fixed.count (preset) > 0;
}

float roundTenth (double db)
{
    return (float) (std::round (db * 10.0) / 10.0);
}

} // namespace

int main()
{
    using namespace morvanta;
    using namespace morvanta::trims;

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& presets = factoryPresets();
    const auto& current = presetTrims();
    const int count = (int) presets.size();

    const double reference = presetLevelDb (0, current[0]);
    std::printf ("reference: preset 0 at %.2f dBFS RMS\n", reference);

    std::vector<float> trims (current.begin(), current.end());
    double lowBefore = 1e9, highBefore = -1e9, lowAfter = 1e9, highAfter = -1e9;
    int failures = 0;

    for (int i = 0; i < count; ++i)
    {
        float trim = current[(size_t) i];
        double level = presetLevelDb (i, trim);
        lowBefore = std::min (lowBefore, level - reference);
        highBefore = std::max (highBefore, level - reference);

        // The limiter bends the response, so correct a few times from where the last guess landed.
        for (int pass = 0; pass < 4 && ! isFixed (i) && std::abs (level - reference) > 0.3; ++pass)
        {
            const float next = std::clamp (roundTenth (trim + (reference - level)), kMinTrim, kMaxTrim);

            if (next == trim)
                break;

            trim = next;
            level = presetLevelDb (i, trim);
        }

        trims[(size_t) i] = trim;
        lowAfter = std::min (lowAfter, level - reference);
        highAfter = std::max (highAfter, level - reference);
        const bool ok = std::abs (level - reference) <= kTolerance;

        if (! ok && ! isFixed (i))
            ++failures;

        std::printf ("%3d  %-10s %-28s trim %+5.1f  level %+6.2f dB%s%s\n", i, presets[(size_t) i].group.toRawUTF8(),
                     presets[(size_t) i].name.toRawUTF8(), (double) trim, level - reference,
                     isFixed (i) ? "  (fixed)" : "", ok ? "" : "  OUT OF TOLERANCE");
        std::fflush (stdout);
    }

    std::printf ("spread before: %+.2f .. %+.2f dB; after: %+.2f .. %+.2f dB\n", lowBefore, highBefore, lowAfter,
                 highAfter);
    std::printf ("trims:\n");

    for (int i = 0; i < count; ++i)
        std::printf ("%d %.1f\n", i, (double) trims[(size_t) i]);

    if (failures > 0)
    {
        std::fprintf (stderr, "morvanta-trims: %d presets cannot reach the reference within %.1f..%.1f dB\n", failures,
                      (double) kMinTrim, (double) kMaxTrim);
        return 1;
    }

    return 0;
}
