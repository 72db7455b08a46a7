// The parameters as a host sees them in the bundle, and what choosing from a host menu does.

#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace morvanta::lv2test
{
namespace
{

template <typename T>
void expectNear (std::optional<T> actual, double expected, const char* what)
{
    ASSERT_TRUE (actual.has_value()) << what << " missing";
    EXPECT_NEAR (static_cast<double> (*actual), expected, 1e-5 * std::max (1.0, std::abs (expected))) << what;
}

bool hasScalePoints (Kind k)
{
    return k != Kind::real;
}

TEST (Parameters, EveryParameterIsDescribedWithItsLabelAndRange)
{
    const auto& expected = expectedParameters();
    ASSERT_EQ (expected.size(), 56u);

    std::set<std::string> ids;

    for (const auto& p : info().parameters)
        ids.insert (p.id);

    EXPECT_EQ (info().parameters.size(), expected.size());

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        ids.erase (e.id);
        const auto* p = info().findParameter (e.id);

        if (p == nullptr)
        {
            ADD_FAILURE() << "missing";
            continue;
        }

        EXPECT_EQ (p->uri, pluginUri + ":" + e.id);
        EXPECT_EQ (p->label, e.label);
        EXPECT_EQ (p->range, "http://lv2plug.in/ns/ext/atom#Float");
        EXPECT_TRUE (p->writable);
        EXPECT_TRUE (p->readable);
        expectNear (p->minimum, e.minimum, "minimum");
        expectNear (p->maximum, e.maximum, "maximum");
        expectNear (p->defaultValue, e.defaultValue, "default");

        if (! hasScalePoints (e.kind))
        {
            EXPECT_TRUE (p->scalePoints.empty()) << "a continuous parameter offered as a menu";
        }
    }

    for (const auto& unexpected : ids)
        ADD_FAILURE() << "unexpected parameter " << unexpected;
}

void checkScalePoints (const ExpectedParameter& e)
{
    const auto* p = info().findParameter (e.id);
    ASSERT_NE (p, nullptr);

    const auto count = static_cast<size_t> (std::lround (e.maximum - e.minimum)) + 1;
    ASSERT_EQ (p->scalePoints.size(), count);

    std::set<std::string> labels;

    for (size_t i = 0; i < count; ++i)
    {
        const auto& sp = p->scalePoints[i];
        EXPECT_EQ (sp.value, static_cast<float> (e.minimum + static_cast<double> (i))) << sp.label;
        EXPECT_FALSE (sp.label.empty()) << "at " << i;
        labels.insert (sp.label);

        if (! e.choices.empty())
        {
            EXPECT_EQ (sp.label, e.choices[i]) << "at " << i;
        }
    }

    EXPECT_EQ (labels.size(), count) << "scale point labels repeat";
}

// Hosts build menus from the scale points and send the chosen rdf:value as the parameter's value,
// so each value must be the parameter's own number for that entry.
TEST (Parameters, ScalePointsCountFromTheMinimumInParameterUnits)
{
    for (const auto& e : expectedParameters())
    {
        SCOPED_TRACE (e.id);

        if (hasScalePoints (e.kind))
            checkScalePoints (e);
    }

    const auto* root = info().findParameter ("root");
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->scalePoints.size(), 61u);
    EXPECT_EQ (root->scalePoints[48 - 24].label, "C2");
}

// A host menu choice arrives as patch:Set with the scale point's value; the plugin's state must
// then hold exactly that entry.
TEST (Parameters, ChoosingAScalePointSelectsThatValue)
{
    auto instance = newInstance();
    instance->run (64);

    for (const auto& p : info().parameters)
    {
        for (const auto& sp : p.scalePoints)
        {
            instance->setParameter (0, p.id, sp.value);
            instance->run (64);

            EXPECT_EQ (stateXml (*instance).param (p.id), static_cast<double> (sp.value))
                << p.id << " chose \"" << sp.label << "\"";
        }
    }
}

// Continuous parameters: the ends of each range arrive unchanged, and values past them are held
// inside the range rather than stored as sent.
TEST (Parameters, RangeEndsArriveAndOutOfRangeValuesAreClamped)
{
    auto instance = newInstance();
    instance->run (64);

    for (const auto& e : expectedParameters())
    {
        if (e.kind != Kind::real)
            continue;

        SCOPED_TRACE (e.id);
        const auto span = e.maximum - e.minimum;
        const struct { double sent, stored; } cases[] {
            { e.minimum, e.minimum },
            { e.maximum, e.maximum },
            { e.maximum + span, e.maximum },
            { e.minimum - span, e.minimum },
        };

        for (const auto& c : cases)
        {
            instance->setParameter (0, e.id, static_cast<float> (c.sent));
            instance->run (64);
            expectNear (stateXml (*instance).param (e.id), c.stored, "stored");
        }
    }
}

} // namespace
} // namespace morvanta::lv2test
