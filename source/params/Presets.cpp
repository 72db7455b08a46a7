#include "params/Presets.h"

namespace morvanta
{
namespace
{

struct PresetRow
{
    const char* group;
    const char* name;
    const char* text;
    float trim;
    std::vector<std::pair<P, float>> values;
};

// One row per preset, in list order. Texts are UTF-8.
const std::vector<PresetRow>& presetRows()
{
    static const std::vector<PresetRow> rows {
        { "ROBOT", "Verkm\xc3\xa4staren", "MORVANTA - MORVANTA", -1.7f,
          { { P::route, 0 }, { P::source, 0 }, { P::autotune, 1 }, { P::sharp, 0.8f }, { P::bright, 0.6f },
            { P::glide, 0.002f }, { P::rummix, 0.12f }, { P::root, 45 } } },
        { "VOCODER", "Kraftverk", "KRAFTVERK - KRAFTVERK", -3.8f,
          { { P::route, 1 }, { P::source, 0 }, { P::bands, 12 }, { P::react, 15 }, { P::sibilans, 0.4f },
            { P::autotune, 0.7f }, { P::glide, 0.01f }, { P::rummix, 0.2f }, { P::root, 48 }, { P::width, 0.5f } } },
        { "TALKBOX", "Gummir\xc3\xb6r", "kom igen kom igen", -4.2f,
          { { P::route, 0 }, { P::source, 2 }, { P::sharp, 0.35f }, { P::bright, 0.75f }, { P::glide, 0.06f },
            { P::autotune, 0.5f }, { P::melody, 1 }, { P::drive, 0.15f }, { P::root, 50 }, { P::width, 0.4f } } },
        { "AUTOTUNE", "Knivskarp", "jag h\xc3\xb6r dig inte", 1.4f,
          { { P::route, 0 }, { P::source, 0 }, { P::autotune, 1 }, { P::glide, 0.04f }, { P::vibrato, 0.5f },
            { P::melody, 1 }, { P::sharp, 0.55f }, { P::bright, 0.6f }, { P::rummix, 0.25f }, { P::root, 52 },
            { P::ekomix, 0.15f }, { P::ekodiv, 2 } } },
        { "K\xc3\x96R", "Katedral av Betong", "betong och ljus", -1.5f,
          { { P::route, 0 }, { P::source, 2 }, { P::kor, 3 }, { P::kormix, 0.75f }, { P::spread, 20 }, { P::gate, 1 },
            { P::div, 0 }, { P::taltempo, 0.7f }, { P::autotune, 0.8f }, { P::rummix, 0.45f }, { P::rumsize, 0.8f },
            { P::shimmer, 0.3f }, { P::width, 0.6f }, { P::root, 48 }, { P::sharp, 0.4f }, { P::melody, 1 } } },
        { "MEGAFON", "Fabriksutrop", "ALLA TILL HALL TRE", -6.1f,
          { { P::route, 0 }, { P::source, 0 }, { P::tone, 1 }, { P::tonemix, 0.85f }, { P::drive, 0.25f },
            { P::autotune, 0.6f }, { P::sharp, 0.6f }, { P::melody, 1 }, { P::rummix, 0.2f }, { P::root, 47 },
            { P::ekomix, 0.2f }, { P::ekodiv, 2 } } },
        { "SP\xc3\x96KE", "Viskande Ventil", "h\xc3\xb6r du mig", 7.0f,
          { { P::route, 0 }, { P::source, 3 }, { P::breath, 0.9f }, { P::bright, 0.55f }, { P::rummix, 0.5f },
            { P::rumsize, 0.85f }, { P::shimmer, 0.25f }, { P::ekomix, 0.3f }, { P::ekodiv, 6 }, { P::gate, 0.7f },
            { P::root, 48 }, { P::width, 0.7f } } },
        { "MONSTER", "Gr\xc3\xa4vskopa", "GR\xc3\x84V GR\xc3\x84V GR\xc3\x84V", -0.9f,
          { { P::route, 0 }, { P::source, 0 }, { P::formant, -8 }, { P::oct, -1 }, { P::drive, 0.35f },
            { P::sharp, 0.6f }, { P::autotune, 0.7f }, { P::root, 40 }, { P::rummix, 0.2f }, { P::bright, 0.45f } } },
        { "CHIP", "C64 Rave", "READY - RUN", -3.4f,
          { { P::route, 0 }, { P::source, 1 }, { P::crush, 0.55f }, { P::sharp, 0.9f }, { P::bright, 0.8f },
            { P::autotune, 1 }, { P::glide, 0.002f }, { P::melody, 2 }, { P::root, 55 }, { P::div, 1 },
            { P::rummix, 0.05f }, { P::width, 0.1f }, { P::lang, 1 } } },
        { "RAVE", "H\xc3\xa4nderna Upp", "H\xc3\x84NDERNA UPP", -6.7f,
          { { P::route, 1 }, { P::source, 2 }, { P::bands, 18 }, { P::kor, 3 }, { P::kormix, 0.6f },
            { P::autotune, 1 }, { P::rytm, 2 }, { P::stammer, 0.35f }, { P::div, 1 }, { P::rummix, 0.3f },
            { P::ekomix, 0.25f }, { P::ekodiv, 2 }, { P::width, 0.6f }, { P::root, 50 }, { P::drive, 0.15f } } },
        { "ACID", "303 Pratar", "syra syra syra", -11.6f,
          { { P::route, 0 }, { P::source, 4 }, { P::flfo, 0.55f }, { P::flfodiv, 5 }, { P::sharp, 0.95f },
            { P::bright, 0.7f }, { P::melody, 5 }, { P::scale, 2 }, { P::autotune, 1 }, { P::glide, 0.08f },
            { P::drive, 0.3f }, { P::rytm, 1 }, { P::hits, 5 }, { P::steps, 8 }, { P::root, 45 },
            { P::ekomix, 0.2f }, { P::ekodiv, 2 } } },
        { "FRYS", "Ett Ord F\xc3\xb6r Evigt", "evig~~~~~~~", 0.5f,
          { { P::route, 0 }, { P::source, 2 }, { P::gate, 1 }, { P::div, 0 }, { P::bars, 3 }, { P::taltempo, 0.5f },
            { P::korn, 0.35f }, { P::rummix, 0.55f }, { P::rumsize, 0.9f }, { P::shimmer, 0.45f }, { P::kor, 5 },
            { P::kormix, 0.5f }, { P::width, 0.7f }, { P::autotune, 0.6f }, { P::glide, 0.15f }, { P::root, 48 },
            { P::sharp, 0.45f } } },
    };

    return rows;
}

} // namespace

const std::vector<Preset>& factoryPresets()
{
    static const std::vector<Preset> presets = []
    {
        std::vector<Preset> list;

        for (const auto& row : presetRows())
            list.push_back ({ juce::String::fromUTF8 (row.group), juce::String::fromUTF8 (row.name),
                              juce::String::fromUTF8 (row.text), row.values });

        return list;
    }();

    return presets;
}

const std::vector<float>& presetTrims()
{
    static const std::vector<float> trims = []
    {
        std::vector<float> list;

        for (const auto& row : presetRows())
            list.push_back (row.trim);

        return list;
    }();

    return trims;
}

const juce::StringArray& presetGroups()
{
    static const juce::StringArray groups {
        "ROBOT", "VOCODER", "TALKBOX", "AUTOTUNE", juce::String::fromUTF8 ("K\xc3\x96R"), "MEGAFON",
        juce::String::fromUTF8 ("SP\xc3\x96KE"), "MONSTER", "CHIP", "RAVE", "ACID", "FRYS"
    };

    return groups;
}

juce::String groupInfo (const juce::String& group)
{
    static const char* const info[] {
        "Raka, kalla maskinr\xc3\xb6ster",
        "Klassisk vocoder, 80-tal till nu",
        "Gummiaktig talkbox, funk och house",
        "H\xc3\xa5rd autotune och trappiga toner",
        "K\xc3\xb6rer, ackord och katedraler",
        "Megafon, telefon, radio och pl\xc3\xa5tr\xc3\xb6r",
        "Viskningar, andning och sp\xc3\xb6ken",
        "Monster, j\xc3\xa4ttar och chipmunks",
        "Gamla datorr\xc3\xb6ster och 8-bit",
        "Rave-rop, stamning och vocoder-stabs",
        "Syra, wah-munnar och resonans",
        "L\xc3\xa5nga ord, korn och ytor",
    };

    const int index = presetGroups().indexOf (group);
    return index >= 0 ? juce::String::fromUTF8 (info[index]) : juce::String();
}

} // namespace morvanta
