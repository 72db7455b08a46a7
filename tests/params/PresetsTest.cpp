#include "../support/ProcessorHarness.h"
#include "../support/Utf8.h"

#include "params/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace morvanta;

namespace
{

std::map<P, float> valuesOf (const Preset& preset)
{
    return { preset.values.begin(), preset.values.end() };
}

int indexOf (const juce::String& name)
{
    const auto& presets = factoryPresets();

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;

    return -1;
}

struct GroupCase
{
    const char* group;
    int first;
    int count;
    const char* firstName;
    const char* lastName;
    std::vector<std::pair<P, float>> shared;
};

const std::vector<GroupCase>& groupCases()
{
    static const std::vector<GroupCase> cases {
        { "ROBOT", 0, 18, "Verkm\xc3\xa4staren", "St\xc3\xa5l och Str\xc3\xb6m",
          { { P::root, 45 }, { P::autotune, 1 }, { P::glide, 0.002f }, { P::route, 0 } } },
        { "VOCODER", 18, 17, "Kraftverk", "Ackord Fr\xc3\xa5n Tangent",
          { { P::root, 48 }, { P::glide, 0.01f }, { P::route, 1 }, { P::width, 0.5f } } },
        { "TALKBOX", 35, 17, "Gummir\xc3\xb6r", "Oktavbox",
          { { P::root, 50 }, { P::route, 0 }, { P::width, 0.4f }, { P::drive, 0.15f } } },
        { "AUTOTUNE", 52, 17, "Knivskarp", "Tangent Tune",
          { { P::root, 52 }, { P::route, 0 }, { P::source, 0 }, { P::bright, 0.6f }, { P::sharp, 0.55f },
            { P::ekomix, 0.15f }, { P::ekodiv, 2 }, { P::rummix, 0.25f } } },
        { "K\xc3\x96R", 69, 17, "Katedral av Betong", "K\xc3\xb6r Tangent",
          { { P::div, 0 }, { P::gate, 1 }, { P::root, 48 }, { P::melody, 1 }, { P::spread, 20 }, { P::sharp, 0.4f },
            { P::rumsize, 0.8f }, { P::width, 0.6f } } },
        { "MEGAFON", 86, 17, "Fabriksutrop", "Rave Megafon",
          { { P::root, 47 }, { P::autotune, 0.6f }, { P::route, 0 }, { P::source, 0 }, { P::sharp, 0.6f },
            { P::tonemix, 0.85f }, { P::ekodiv, 2 } } },
        { "SP\xc3\x96KE", 103, 17, "Viskande Ventil", "Viskning Tangent",
          { { P::root, 48 }, { P::route, 0 }, { P::bright, 0.55f }, { P::ekodiv, 6 }, { P::width, 0.7f } } },
        { "MONSTER", 120, 17, "Gr\xc3\xa4vskopa", "Monster Tangent", { { P::route, 0 } } },
        { "CHIP", 137, 17, "C64 Rave", "Chip Tangent",
          { { P::root, 55 }, { P::autotune, 1 }, { P::glide, 0.002f }, { P::route, 0 }, { P::bright, 0.8f },
            { P::sharp, 0.9f }, { P::rummix, 0.05f }, { P::width, 0.1f } } },
        { "RAVE", 154, 17, "H\xc3\xa4nderna Upp", "Rop Tangent",
          { { P::div, 1 }, { P::root, 50 }, { P::kormix, 0.6f }, { P::route, 1 }, { P::bands, 18 }, { P::ekomix, 0.25f },
            { P::ekodiv, 2 }, { P::width, 0.6f }, { P::drive, 0.15f } } },
        { "ACID", 171, 17, "303 Pratar", "Acid Tangent",
          { { P::hits, 5 }, { P::steps, 8 }, { P::root, 45 }, { P::scale, 2 }, { P::autotune, 1 }, { P::glide, 0.08f },
            { P::ekodiv, 2 } } },
        { "FRYS", 188, 17, "Ett Ord F\xc3\xb6r Evigt", "Kosmisk",
          { { P::div, 0 }, { P::bars, 3 }, { P::gate, 1 }, { P::taltempo, 0.5f }, { P::root, 48 }, { P::glide, 0.15f },
            { P::kormix, 0.5f }, { P::sharp, 0.45f }, { P::rummix, 0.55f }, { P::width, 0.7f } } },
    };

    return cases;
}

} // namespace

TEST (Presets, GroupsHoldTheirPresetsInOrder)
{
    const auto& presets = factoryPresets();
    ASSERT_EQ (presets.size(), 205u);
    ASSERT_EQ (presetTrims().size(), 205u);
    ASSERT_EQ (presetGroups().size(), 12);

    int next = 0;

    for (size_t g = 0; g < groupCases().size(); ++g)
    {
        const auto& c = groupCases()[g];
        SCOPED_TRACE (c.group);
        EXPECT_EQ (presetGroups()[(int) g], utf8 (c.group));
        EXPECT_EQ (c.first, next);
        EXPECT_TRUE (groupInfo (utf8 (c.group)).isNotEmpty());

        for (int i = c.first; i < c.first + c.count; ++i)
            EXPECT_EQ (presets[(size_t) i].group, utf8 (c.group)) << i;

        EXPECT_EQ (presets[(size_t) c.first].name, utf8 (c.firstName));
        EXPECT_EQ (presets[(size_t) (c.first + c.count - 1)].name, utf8 (c.lastName));
        next = c.first + c.count;
    }

    EXPECT_EQ (next, 205);
    EXPECT_EQ (groupInfo ("Robot"), "");

    MorvantaProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 205);
    EXPECT_EQ (p.getProgramName (204), "FRYS - Kosmisk");
    EXPECT_EQ (p.getProgramName (120), utf8 ("MONSTER - Gr\xc3\xa4vskopa"));
    EXPECT_EQ (p.getProgramName (205), "");
}

TEST (Presets, SomeNamesSitWhereTheListPutsThem)
{
    const std::vector<std::pair<int, const char*>> cases {
        { 13, "Bakl\xc3\xa4nges Order" }, { 25, "Bandrytm" }, { 87, "Kajen 04:00" },
        { 100, "Tunnelbana" }, { 152, "Bakl\xc3\xa4nges Disk" }, { 179, "Acid Vocoder 2" },
    };

    for (const auto& [index, name] : cases)
        EXPECT_EQ (factoryPresets()[(size_t) index].name, utf8 (name)) << index;
}

TEST (Presets, EveryPresetKeepsItsGroupsHouseStyle)
{
    for (const auto& c : groupCases())
        for (int i = c.first; i < c.first + c.count; ++i)
        {
            const auto values = valuesOf (factoryPresets()[(size_t) i]);

            for (const auto& [param, value] : c.shared)
            {
                const auto found = values.find (param);
                ASSERT_NE (found, values.end()) << i << " lacks " << paramDefs()[(int) param].id;
                EXPECT_FLOAT_EQ (found->second, value) << i << " " << paramDefs()[(int) param].id;
            }
        }
}

TEST (Presets, FirstOfEachGroupIsExactlyAsGiven)
{
    struct Case
    {
        int index;
        const char* text;
        float trim;
        std::vector<std::pair<P, float>> values;
    };

    const std::vector<Case> cases {
        { 0, "MORVANTA - MORVANTA", -1.7f,
          { { P::route, 0 }, { P::source, 0 }, { P::autotune, 1 }, { P::sharp, 0.8f }, { P::bright, 0.6f },
            { P::glide, 0.002f }, { P::rummix, 0.12f }, { P::root, 45 } } },
        { 18, "KRAFTVERK - KRAFTVERK", -3.8f,
          { { P::route, 1 }, { P::source, 0 }, { P::bands, 12 }, { P::react, 15 }, { P::sibilans, 0.4f },
            { P::autotune, 0.7f }, { P::glide, 0.01f }, { P::rummix, 0.2f }, { P::root, 48 }, { P::width, 0.5f } } },
        { 35, "kom igen kom igen", -4.2f,
          { { P::route, 0 }, { P::source, 2 }, { P::sharp, 0.35f }, { P::bright, 0.75f }, { P::glide, 0.06f },
            { P::autotune, 0.5f }, { P::melody, 1 }, { P::drive, 0.15f }, { P::root, 50 }, { P::width, 0.4f } } },
        { 52, "jag h\xc3\xb6r dig inte", 1.4f,
          { { P::route, 0 }, { P::source, 0 }, { P::autotune, 1 }, { P::glide, 0.04f }, { P::vibrato, 0.5f },
            { P::melody, 1 }, { P::sharp, 0.55f }, { P::bright, 0.6f }, { P::rummix, 0.25f }, { P::root, 52 },
            { P::ekomix, 0.15f }, { P::ekodiv, 2 } } },
        { 69, "betong och ljus", -1.5f,
          { { P::route, 0 }, { P::source, 2 }, { P::kor, 3 }, { P::kormix, 0.75f }, { P::spread, 20 }, { P::gate, 1 },
            { P::div, 0 }, { P::taltempo, 0.7f }, { P::autotune, 0.8f }, { P::rummix, 0.45f }, { P::rumsize, 0.8f },
            { P::shimmer, 0.3f }, { P::width, 0.6f }, { P::root, 48 }, { P::sharp, 0.4f }, { P::melody, 1 } } },
        { 86, "ALLA TILL HALL TRE", -6.1f,
          { { P::route, 0 }, { P::source, 0 }, { P::tone, 1 }, { P::tonemix, 0.85f }, { P::drive, 0.25f },
            { P::autotune, 0.6f }, { P::sharp, 0.6f }, { P::melody, 1 }, { P::rummix, 0.2f }, { P::root, 47 },
            { P::ekomix, 0.2f }, { P::ekodiv, 2 } } },
        { 103, "h\xc3\xb6r du mig", 7.0f,
          { { P::route, 0 }, { P::source, 3 }, { P::breath, 0.9f }, { P::bright, 0.55f }, { P::rummix, 0.5f },
            { P::rumsize, 0.85f }, { P::shimmer, 0.25f }, { P::ekomix, 0.3f }, { P::ekodiv, 6 }, { P::gate, 0.7f },
            { P::root, 48 }, { P::width, 0.7f } } },
        { 120, "GR\xc3\x84V GR\xc3\x84V GR\xc3\x84V", -0.9f,
          { { P::route, 0 }, { P::source, 0 }, { P::formant, -8 }, { P::oct, -1 }, { P::drive, 0.35f },
            { P::sharp, 0.6f }, { P::autotune, 0.7f }, { P::root, 40 }, { P::rummix, 0.2f }, { P::bright, 0.45f } } },
        { 137, "READY - RUN", -3.4f,
          { { P::route, 0 }, { P::source, 1 }, { P::crush, 0.55f }, { P::sharp, 0.9f }, { P::bright, 0.8f },
            { P::autotune, 1 }, { P::glide, 0.002f }, { P::melody, 2 }, { P::root, 55 }, { P::div, 1 },
            { P::rummix, 0.05f }, { P::width, 0.1f }, { P::lang, 1 } } },
        { 154, "H\xc3\x84NDERNA UPP", -6.7f,
          { { P::route, 1 }, { P::source, 2 }, { P::bands, 18 }, { P::kor, 3 }, { P::kormix, 0.6f },
            { P::autotune, 1 }, { P::rytm, 2 }, { P::stammer, 0.35f }, { P::div, 1 }, { P::rummix, 0.3f },
            { P::ekomix, 0.25f }, { P::ekodiv, 2 }, { P::width, 0.6f }, { P::root, 50 }, { P::drive, 0.15f } } },
        { 171, "syra syra syra", -11.6f,
          { { P::route, 0 }, { P::source, 4 }, { P::flfo, 0.55f }, { P::flfodiv, 5 }, { P::sharp, 0.95f },
            { P::bright, 0.7f }, { P::melody, 5 }, { P::scale, 2 }, { P::autotune, 1 }, { P::glide, 0.08f },
            { P::drive, 0.3f }, { P::rytm, 1 }, { P::hits, 5 }, { P::steps, 8 }, { P::root, 45 },
            { P::ekomix, 0.2f }, { P::ekodiv, 2 } } },
        { 188, "evig~~~~~~~", 0.5f,
          { { P::route, 0 }, { P::source, 2 }, { P::gate, 1 }, { P::div, 0 }, { P::bars, 3 }, { P::taltempo, 0.5f },
            { P::korn, 0.35f }, { P::rummix, 0.55f }, { P::rumsize, 0.9f }, { P::shimmer, 0.45f }, { P::kor, 5 },
            { P::kormix, 0.5f }, { P::width, 0.7f }, { P::autotune, 0.6f }, { P::glide, 0.15f }, { P::root, 48 },
            { P::sharp, 0.45f } } },
    };

    for (const auto& c : cases)
    {
        const auto& preset = factoryPresets()[(size_t) c.index];
        SCOPED_TRACE (c.index);
        EXPECT_EQ (preset.text, utf8 (c.text));
        EXPECT_FLOAT_EQ (presetTrims()[(size_t) c.index], c.trim);
        EXPECT_EQ (preset.values, c.values);
    }
}

TEST (Presets, LanguageAndKeyModeBelongToTheirNamedPresets)
{
    const std::set<juce::String> english { "Body Control", "Data Flow", "Human Machine", "Robotfunk", "Funkbox",
                                           "C64 Rave", "Arkadhall", "Game Over", "Acid Vocoder 2" };
    const std::set<juce::String> keyMode { "Tangentbox", "Tangent Tune", utf8 ("K\xc3\xb6r Tangent"),
                                           "Viskning Tangent", "Monster Tangent", "Chip Tangent", "Rop Tangent",
                                           "Acid Tangent", "Frys Tangent" };

    for (const auto* names : { &english, &keyMode })
        for (const auto& name : *names)
            EXPECT_GE (indexOf (name), 0) << name;

    for (const auto& preset : factoryPresets())
    {
        const auto values = valuesOf (preset);
        const auto lang = values.count (P::lang) ? values.at (P::lang) : 0.0f;
        const auto play = values.count (P::play) ? values.at (P::play) : 0.0f;
        EXPECT_EQ (lang == 1.0f, english.count (preset.name) == 1) << preset.name;
        EXPECT_TRUE (lang == 0.0f || lang == 1.0f) << preset.name;
        EXPECT_EQ (play == 2.0f, keyMode.count (preset.name) == 1) << preset.name;
        EXPECT_TRUE (play == 0.0f || play == 2.0f) << preset.name;
    }
}

// Ranges, repeats, the 8 to 20 values and the parameters no preset sets are checked with the saved
// state; here what those checks leave open.
TEST (Presets, NamesAreUniqueAndStepsAreWhole)
{
    std::set<juce::String> names;

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (names.insert (preset.name).second) << "name repeats";
        EXPECT_TRUE (preset.text.trim().isNotEmpty());

        for (const auto& [param, value] : preset.values)
            if (paramDefs()[(int) param].kind != ParamKind::Float)
                EXPECT_EQ (value, std::round (value)) << paramDefs()[(int) param].id;
    }
}

// What level the trims give is measured over the whole list, the way the trims tool measures it,
// in tests/tools/PresetLevelsTest.cpp.
TEST (Presets, TrimsStayWithinLimits)
{
    const float firstFive[] { -1.7f, -0.9f, 1.2f, 0.1f, -9.3f };

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (presetTrims()[(size_t) i], firstFive[i]) << i;

    for (size_t i = 0; i < presetTrims().size(); ++i)
    {
        EXPECT_GE (presetTrims()[i], -14.0f) << i;
        EXPECT_LE (presetTrims()[i], 7.9f) << i;
    }
}
