// The LV2 entry's table of instances across threads, as hosts use it: the audio thread looks its
// instances up every block while other instances are instantiated and cleaned up on other
// threads. Run under ThreadSanitizer too (label threading).

#include "formats/lv2/Lv2InstanceTable.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST (InstanceTableThreads, LookupsHoldWhileOtherInstancesComeAndGo)
{
    // Few slots, so that the churn collides with the running instances and reuses removed slots.
    constexpr size_t slots = 32;
    constexpr size_t running = 8, perChurner = 6, churners = 2;
    morvanta::InstanceTable<int, slots> table;

    std::array<long double, running + churners * perChurner> handles {};
    std::array<int, handles.size()> values {};
    std::array<long double, 4> neverAdded {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (int) i;

    for (size_t i = 0; i < running; ++i)
        ASSERT_TRUE (table.add (&handles[i], &values[i]));

    std::atomic<bool> stop { false };
    std::atomic<long> wrongLookups { 0 }, churnFaults { 0 }, rounds { 0 };

    // Each churner owns its handles: it alone adds and removes them, like a host's instantiate and
    // cleanup of one instance, and sees its own changes at once.
    const auto churn = [&] (size_t first)
    {
        for (int round = 0; round < 4000; ++round)
        {
            for (size_t i = first; i < first + perChurner; ++i)
                if (! table.add (&handles[i], &values[i]) || table.find (&handles[i]) != &values[i])
                    ++churnFaults;

            for (size_t i = first; i < first + perChurner; ++i)
                if (table.remove (&handles[i]) != &values[i] || table.find (&handles[i]) != nullptr)
                    ++churnFaults;

            ++rounds;
        }
    };

    std::thread audio ([&]
    {
        while (! stop.load())
        {
            for (size_t i = 0; i < running; ++i)
                if (table.find (&handles[i]) != &values[i])
                    ++wrongLookups;

            // An instance the table never took (it was full) is looked up through the churn too.
            // Another thread's instance is not: LV2 never runs an instance during its cleanup.
            for (const auto& absent : neverAdded)
                if (table.find (&absent) != nullptr)
                    ++wrongLookups;
        }
    });

    std::vector<std::thread> workers;

    for (size_t c = 0; c < churners; ++c)
        workers.emplace_back (churn, running + c * perChurner);

    for (auto& w : workers)
        w.join();

    stop = true;
    audio.join();

    EXPECT_EQ (wrongLookups.load(), 0);
    EXPECT_EQ (churnFaults.load(), 0);
    EXPECT_EQ (rounds.load(), 4000 * (long) churners);

    for (size_t i = 0; i < running; ++i)
        EXPECT_EQ (table.remove (&handles[i]), &values[i]);
}

} // namespace
