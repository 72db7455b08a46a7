// A host's generic controls and automation lanes show what the plugin tells it: patch:Set
// messages on its output. The plugin answers patch:Get and tells every value on its own after
// instantiation and after a state or preset is applied, without touching the heap in run().

#include "AllocCounter.h"
#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace morvanta::lv2test
{
namespace
{

using Values = std::map<std::string, float>;

// What one run() told the host, by parameter; a later message for the same one wins.
Values told (const Instance& instance)
{
    Values values;

    for (const auto& change : instance.outputParameterChanges())
        values[change.id] = change.value;

    return values;
}

// The instance's own values, as its saved state holds them.
Values stateValues (Instance& instance)
{
    Values values;

    for (const auto& [id, text] : stateXml (instance).params)
        values[id] = std::stof (text);

    return values;
}

void expectAllTold (const Values& got, const Values& expected, const std::string& when)
{
    EXPECT_EQ (got.size(), info().parameters.size()) << when;
    EXPECT_EQ (expected.size(), info().parameters.size()) << when;

    for (const auto& [id, value] : expected)
    {
        const auto it = got.find (id);

        if (it == got.end())
            ADD_FAILURE() << when << ": " << id << " was not told";
        else
            EXPECT_NEAR (it->second, value, 1e-4 * std::max (1.0f, std::abs (value))) << when << ": " << id;
    }
}

TEST (Announce, ANewInstanceTellsItsValuesOnceNotTheDefaults)
{
    auto instance = newInstance();
    instance->run (64);
    const auto first = told (*instance);
    const auto own = stateValues (*instance);
    expectAllTold (first, own, "after instantiation");

    // A new instance holds the first preset, which is not the description's defaults: a host
    // that showed those would be wrong.
    int differing = 0;

    for (const auto& p : info().parameters)
        if (p.defaultValue && own.count (p.id) != 0 && std::abs (*p.defaultValue - own.at (p.id)) > 1e-4f)
            ++differing;

    EXPECT_GT (differing, 0);

    instance->run (64);
    EXPECT_TRUE (told (*instance).empty()) << "told again without a reason";
}

TEST (Announce, PatchGetIsAnsweredForAllOrOne)
{
    auto instance = newInstance();
    instance->run (64);
    instance->setParameter (0, "gate", 0.3f);
    instance->run (64);

    instance->requestParameters (0);
    instance->run (64);
    auto all = told (*instance);
    expectAllTold (all, stateValues (*instance), "patch:Get for all");
    EXPECT_NEAR (all["gate"], 0.3f, 1e-6f);

    instance->requestParameters (0, "vol");
    instance->run (64);
    const auto one = told (*instance);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one.begin()->first, "vol");

    // A property the plugin does not have gets no answer, and breaks nothing.
    instance->setParameterUri (0, info().uri + ":vol", -6.0f);
    instance->run (64);
    instance->requestParameters (0, "nosuchparameter");
    instance->run (64);
    EXPECT_TRUE (told (*instance).empty());
}

TEST (Announce, AppliedPresetsAndStatesAreToldWhole)
{
    auto instance = newInstance();
    instance->run (64);

    for (const auto& preset : { info().presets.at (171), info().presets.at (12), info().presets.at (204) })
    {
        instance->restoreState (State::fromPreset (world(), preset.uri));
        instance->run (64);
        expectAllTold (told (*instance), stateValues (*instance), preset.label);
    }

    auto other = newInstance();
    other->run (64);
    other->restoreState (instance->saveState());
    other->run (64);
    expectAllTold (told (*other), stateValues (*instance), "a restored project");
}

// A host may offer little room on the output: the values then go out over several blocks, in
// whole messages, none lost.
TEST (Announce, ASmallOutputBufferSpreadsTheValues)
{
    for (const uint32_t capacity : { 8u + 5u * 72u, 8u + 72u, 100u })
    {
        auto instance = newInstance();
        instance->setOutputCapacity (capacity);
        Values all;
        int blocks = 0;

        for (; blocks < 100 && all.size() < info().parameters.size(); ++blocks)
        {
            instance->run (64);
            const auto changes = instance->outputParameterChanges();
            EXPECT_LE (changes.size() * 72 + 8, capacity);

            for (const auto& c : changes)
                all[c.id] = c.value;
        }

        expectAllTold (all, stateValues (*instance), "capacity " + std::to_string (capacity));
        EXPECT_GE (blocks, (int) (info().parameters.size() * 72 / (capacity - 8)));
    }
}

TEST (Announce, TellingAndCompletingPositionsNeverAllocates)
{
    auto instance = newInstance (48000.0, 256);
    instance->setRunHooks (&alloccounter::start, &alloccounter::stop);
    auto& transport = instance->transport();
    transport.setStyle (false, 1920);
    transport.sendEveryBlock (true);
    transport.start();
    instance->run (256); // warm-up

    size_t allocations = 0, messages = 0;

    for (int b = 0; b < 200; ++b)
    {
        if (b % 10 == 0)
            instance->requestParameters (0);

        if (b % 25 == 5)
            instance->restoreState (State::fromPreset (world(), info().presets.at ((size_t) b).uri));

        if (b % 40 == 7)
            transport.locate (b * 0.5);

        instance->run (256);
        allocations += alloccounter::last().allocations;
        messages += instance->outputParameterChanges().size();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GE (messages, 20u * info().parameters.size());
}

} // namespace
} // namespace morvanta::lv2test
