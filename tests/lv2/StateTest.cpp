// Saving and restoring through lilv, as a host does with its sessions and presets.

#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace morvanta::lv2test
{
namespace
{

void expectSameDocument (const StateXml& actual, const StateXml& expected)
{
    EXPECT_EQ (actual.rootTag, expected.rootTag);

    for (const char* attribute : { "group", "preset", "text" })
        EXPECT_EQ (actual.attribute (attribute), expected.attribute (attribute)) << attribute;

    ASSERT_EQ (actual.params.size(), expected.params.size());

    for (const auto& [id, value] : expected.params)
        EXPECT_EQ (actual.param (id), expected.param (id)) << id;
}

// A few parameters moved away from the first preset and from the defaults.
void changeSome (Instance& instance)
{
    const std::pair<const char*, float> changes[] {
        { "root", 52.0f }, { "scale", 3.0f }, { "kor", 4.0f }, { "frys", 1.0f }, { "oct", -1.0f },
        { "swing", 0.25f }, { "spread", 23.5f }, { "ringhz", 333.0f }, { "vol", -7.5f }, { "lang", 1.0f },
    };

    for (const auto& [id, value] : changes)
        instance.setParameter (0, id, value);

    instance.run (64);
}

// Another preset (its group, preset and text attributes are out of any parameter's reach), then
// a few parameters changed on top.
void moveAwayFromTheStart (Instance& instance)
{
    if (! info().presets.empty())
    {
        instance.restoreState (State::fromPreset (world(), info().presets.back().uri));
        instance.run (64);
    }

    changeSome (instance);
}

TEST (State, SavedDocumentHoldsEveryParameterInItsOwnUnits)
{
    auto instance = newInstance();
    changeSome (*instance);
    const auto doc = stateXml (*instance);

    EXPECT_EQ (doc.rootTag, "MORVANTA");

    for (const char* attribute : { "group", "preset", "text" })
        EXPECT_TRUE (doc.attribute (attribute).has_value()) << attribute;

    std::set<std::string> ids;

    for (const auto& [id, value] : doc.params)
        EXPECT_TRUE (ids.insert (id).second) << id << " saved twice";

    for (const auto& e : expectedParameters())
        EXPECT_EQ (ids.count (e.id), 1u) << e.id << " not saved";

    EXPECT_EQ (doc.params.size(), expectedParameters().size());
    EXPECT_EQ (doc.param ("root"), 52.0);
    EXPECT_EQ (doc.param ("oct"), -1.0);
    EXPECT_EQ (doc.param ("frys"), 1.0);
    EXPECT_NEAR (doc.param ("ringhz").value_or (0.0), 333.0, 333.0 * 1e-6);
    EXPECT_NEAR (doc.param ("vol").value_or (0.0), -7.5, 7.5 * 1e-6);
}

TEST (State, RoundTripsThroughAHostSessionIntoANewInstance)
{
    auto first = newInstance();
    moveAwayFromTheStart (*first);
    const auto saved = first->saveState();
    const auto expected = stateXml (saved);

    if (! info().presets.empty())
    {
        EXPECT_NE (expected.attribute ("group"), stateXml (*newInstance()).attribute ("group"))
            << "the preset chosen is the one an instance starts with";
    }

    // What a host writes into its session file and reads back next time.
    const auto fromSession = State::fromTurtle (world(), saved.toTurtle());
    EXPECT_EQ (fromSession.property (stateStringKey)->asString(), saved.property (stateStringKey)->asString());

    auto second = newInstance (44100.0, 256);
    second->restoreState (fromSession);
    second->run (256);
    expectSameDocument (stateXml (*second), expected);

    // Saving again without a change gives the same state.
    expectSameDocument (stateXml (*second), expected);
}

// JUCE's wrapper sizes its buffer from the count before the '.' without checking it: a negative
// count (or one that wraps to negative as a 32-bit int) throws std::bad_alloc out of restore(),
// through lilv and into the host, which ends it. Run in a child so the rest of the suite survives.
TEST (StateDeathTest, NegativeByteCountDoesNotTakeTheHostDown)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const char* text : { "-8.abc", "-1.", "4294967295.AAAA" })
    {
        SCOPED_TRACE (text);
        EXPECT_EXIT (
            {
                auto instance = newInstance();
                instance->restoreState (State::fromLiterals (world(), pluginUri, { { stateStringKey, text, "" } }));
                instance->run (64);
                std::exit (0);
            },
            ::testing::ExitedWithCode (0), "");
    }
}

TEST (State, ListedPresetsLoadLikeAHostLoadsThem)
{
    const auto& presets = info().presets;

    if (presets.empty())
        GTEST_SKIP() << "the bundle lists no presets";

    std::set<std::string> labels;
    std::set<std::vector<std::pair<std::string, std::string>>> distinct;

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.uri);
        EXPECT_FALSE (preset.label.empty());
        EXPECT_TRUE (labels.insert (preset.label).second) << "label repeats: " << preset.label;

        const auto state = State::fromPreset (world(), preset.uri);
        auto a = newInstance();
        auto b = newInstance();
        changeSome (*b);
        a->restoreState (state);
        b->restoreState (state);
        a->run (64);
        b->run (64);

        // A preset sets the whole sound, whatever came before.
        const auto doc = stateXml (*a);
        expectSameDocument (stateXml (*b), doc);
        distinct.insert (doc.params);
    }

    EXPECT_EQ (distinct.size(), presets.size()) << "some presets hold the same values";
}

} // namespace
} // namespace morvanta::lv2test
