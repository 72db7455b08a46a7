// Real-time safety inside a host: the plugin's run() must not touch the heap. Counted on the
// audio thread only, strictly around the plugin's run(), so the host's own work is not counted.

#include "AllocCounter.h"
#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <vector>

namespace morvanta::lv2test
{
namespace
{

class Realtime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = newInstance (48000.0, 512);
        instance->setRunHooks (&alloccounter::start, &alloccounter::stop);

        // Warm-up: the first notes, transport and blocks.
        instance->transport().start();
        instance->noteOn (0, 60, 100);
        run (512);
        instance->noteOff (100, 60);
        run (512);
    }

    alloccounter::Counts run (uint32_t frames)
    {
        instance->run (frames);
        return alloccounter::last();
    }

    // Typical traffic for block b: notes, controllers, pitch bend and transport changes.
    void queueTraffic (int b, uint32_t frames)
    {
        const auto at = [&] (int offset) { return frames == 0 ? 0u : static_cast<uint32_t> (offset) % frames; };
        auto& transport = instance->transport();

        if (b % 4 == 0)
            instance->noteOn (at (b * 31), 36 + b % 48, 20 + b % 100);

        if (b % 4 == 2)
            instance->noteOff (at (b * 17), 36 + (b - 2) % 48);

        if (b % 16 == 3)
        {
            instance->controller (at (5), 1, b % 128);
            instance->midi (at (9), { 0xe0, 0x00, static_cast<uint8_t> (b % 128) });
        }

        switch (b % 50)
        {
            case 10: transport.setTempo (90.0 + b % 60); break;
            case 20: transport.locate (b * 0.5); break;
            case 30: transport.stop(); break;
            case 35: transport.start(); break;
            case 40: transport.setMeter (b % 2 == 0 ? 3.0f : 4.0f, 4); break;
            default: break;
        }
    }

    std::unique_ptr<Instance> instance;
};

// Blocks no longer than the one before, with all the traffic: two seconds at a constant size (long
// enough for every tempo, locate, stop and meter change), then shrinking down to empty blocks.
TEST_F (Realtime, BlocksThatDoNotGrowNeverAllocate)
{
    std::vector<uint32_t> sizes ((2 * 48000 + 511) / 512, 512);
    sizes.insert (sizes.end(), { 512, 480, 480, 256, 255, 128, 64, 64, 17, 1, 1, 0, 0 });
    alloccounter::Counts total;
    std::ostringstream offenders;

    for (size_t b = 0; b < sizes.size(); ++b)
    {
        queueTraffic ((int) b, sizes[b]);
        const auto c = run (sizes[b]);
        total.allocations += c.allocations;
        total.frees += c.frees;

        if (c.allocations != 0 || c.frees != 0)
            offenders << " block " << b << " of " << sizes[b] << " (" << c.allocations << '/' << c.frees << ')';
    }

    std::cout << "[ measured ] " << sizes.size() << " blocks, none growing, with MIDI and transport: "
              << total.allocations << " allocations, " << total.frees << " frees\n";
    EXPECT_EQ (offenders.str(), "") << "blocks that touched the heap (allocations/frees)";
}

// JUCE 7.0.5's LV2 wrapper resizes its internal AudioBuffer to every block with
// avoidReallocating set, which still reallocates when a block is longer than the one before:
// one allocation and one free, even below maxBlockLength. Hosts that split cycles (automation,
// loop points) hit this. Anything beyond that one reallocation, or any allocation on a block
// that did not grow, is the plugin's own.
TEST_F (Realtime, GrowingBlocksAllocateOnlyTheWrappersBuffer)
{
    const uint32_t sizes[] { 64, 128, 128, 96, 256, 256, 511, 512, 100, 512, 1, 2, 3, 512, 0, 256 };
    uint32_t previous = 512;
    int b = 0, growths = 0;
    alloccounter::Counts onGrowth;
    std::ostringstream report;

    for (const auto n : sizes)
    {
        queueTraffic (b++, n);
        const auto c = run (n);
        report << ' ' << previous << "->" << n << ':' << c.allocations << '/' << c.frees;

        if (n > previous)
        {
            ++growths;
            onGrowth.allocations += c.allocations;
            onGrowth.frees += c.frees;
            EXPECT_LE (c.allocations, 1u) << previous << " -> " << n;
            EXPECT_LE (c.frees, 1u) << previous << " -> " << n;
        }
        else
        {
            EXPECT_EQ (c.allocations, 0u) << previous << " -> " << n << " did not grow";
            EXPECT_EQ (c.frees, 0u) << previous << " -> " << n << " did not grow";
        }

        previous = n;
    }

    std::cout << "[ measured ] growing blocks (allocations/frees per call):" << report.str() << "\n"
              << "[ measured ] " << growths << " growing calls: " << onGrowth.allocations << " allocations, "
              << onGrowth.frees << " frees; every other call: none expected\n";

    // The wrapper's reallocation proves the counter sees the plugin's heap calls at all.
    EXPECT_GT (onGrowth.allocations, 0u);
}

TEST_F (Realtime, ParameterChangesNeverAllocate)
{
    const auto current = stateXml (*instance);
    std::ostringstream offenders;
    alloccounter::Counts total;
    int b = 0;

    for (const auto& e : expectedParameters())
    {
        const auto now = current.param (e.id).value_or (e.minimum);
        const auto target = static_cast<float> (now == e.maximum ? e.minimum : e.maximum);

        queueTraffic (b++, 512);
        instance->setParameter (7, e.id, target);
        const auto c = run (512);
        total.allocations += c.allocations;
        total.frees += c.frees;

        if (c.allocations != 0 || c.frees != 0)
            offenders << ' ' << e.id << '(' << c.allocations << '/' << c.frees << ')';
    }

    // And all of them at once, back again.
    for (const auto& e : expectedParameters())
        instance->setParameter (0, e.id, static_cast<float> (current.param (e.id).value_or (e.minimum)));

    const auto all = run (512);
    total.allocations += all.allocations;
    total.frees += all.frees;

    if (all.allocations != 0 || all.frees != 0)
        offenders << " all-at-once(" << all.allocations << '/' << all.frees << ')';

    std::cout << "[ measured ] patch:Set, one parameter per block then all in one block: " << total.allocations
              << " allocations, " << total.frees << " frees\n";
    EXPECT_EQ (offenders.str(), "") << "parameters whose change allocates (allocations/frees)";
}

} // namespace
} // namespace morvanta::lv2test
