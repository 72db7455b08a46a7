// The LV2 entry's table of instances: found from the framework's handle without a lock, entries
// behind a removed one still found, a full table refusing politely.

#include "formats/lv2/Lv2InstanceTable.h"

#include "../support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <vector>

namespace
{

// Handles as a host hands them out: heap addresses, here of a block of our own.
struct Handles
{
    std::array<long double, 64> storage {};
    const void* operator[] (size_t i) const { return &storage[i]; }
};

TEST (InstanceTable, AddFindRemove)
{
    morvanta::InstanceTable<int> table;
    Handles h;
    int values[3] { 10, 11, 12 };

    EXPECT_EQ (table.find (h[0]), nullptr);
    EXPECT_EQ (table.remove (h[0]), nullptr);

    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE (table.add (h[i], &values[i]));

    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (table.find (h[i]), &values[i]);

    EXPECT_EQ (table.find (h[3]), nullptr);
    EXPECT_EQ (table.remove (h[1]), &values[1]) << "handed back for the caller to delete";
    EXPECT_EQ (table.find (h[1]), nullptr);
    EXPECT_EQ (table.remove (h[1]), nullptr) << "removed once only";
    EXPECT_EQ (table.find (h[0]), &values[0]);
    EXPECT_EQ (table.find (h[2]), &values[2]);

    // A host may hand out the same address again for a new instance.
    int again = 13;
    ASSERT_TRUE (table.add (h[1], &again));
    EXPECT_EQ (table.find (h[1]), &again);
}

// A small table under churn, against a plain map: many handles share a first slot, so lookups run
// past removed entries and removed slots are taken again. Every entry present must be found after
// every step, and a full table must refuse.
TEST (InstanceTable, ChurnAgainstAMap)
{
    constexpr size_t slots = 8;
    morvanta::InstanceTable<int, slots> table;
    Handles h;
    std::array<int, 64> values {};
    std::map<const void*, int*> present;
    std::mt19937 random (7);

    for (int step = 0; step < 4000; ++step)
    {
        const size_t i = random() % values.size();

        if (present.count (h[i]) != 0)
        {
            EXPECT_EQ (table.remove (h[i]), &values[i]);
            present.erase (h[i]);
        }
        else
        {
            const bool added = table.add (h[i], &values[i]);
            EXPECT_EQ (added, present.size() < slots) << "refused only when full";

            if (added)
                present[h[i]] = &values[i];
        }

        for (size_t j = 0; j < values.size(); ++j)
        {
            const auto found = present.find (h[j]);
            ASSERT_EQ (table.find (h[j]), found != present.end() ? found->second : nullptr) << "step " << step;
        }
    }
}

// The audio thread looks its instance up every block.
TEST (InstanceTable, FindAllocatesNothing)
{
    morvanta::InstanceTable<int> table;
    Handles h;
    int value = 1;
    ASSERT_TRUE (table.add (h[5], &value));

    alloccount::ScopedAllocationCount scope;
    const bool found = table.find (h[5]) == &value && table.find (h[6]) == nullptr;
    const auto counts = scope.counts();
    EXPECT_TRUE (found);
    EXPECT_EQ (counts.allocations, 0);
}

} // namespace
