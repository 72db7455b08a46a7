#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace morvanta::lv2test
{

std::string bundleDir()
{
    if (const char* env = std::getenv ("MORVANTA_BUNDLE_DIR"); env != nullptr && *env != '\0')
        return env;

    return MORVANTA_TEST_BUNDLE_DIR;
}

World& world()
{
    static const std::unique_ptr<World> w = World::forBundle (bundleDir());
    return *w;
}

const LilvPlugin* plugin()
{
    const LilvPlugin* p = world().findPlugin (pluginUri);

    if (p == nullptr)
        throw std::runtime_error ("no " + pluginUri + " in " + bundleDir());

    return p;
}

const PluginInfo& info()
{
    static const PluginInfo described = world().describe (plugin());
    return described;
}

std::unique_ptr<Instance> newInstance (double sampleRate, uint32_t maxBlockLength)
{
    auto instance = std::make_unique<Instance> (world(), plugin(), sampleRate, maxBlockLength);
    instance->activate();
    return instance;
}

StateXml stateXml (const State& state)
{
    const auto property = state.property (stateStringKey);

    if (! property)
    {
        ADD_FAILURE() << "the state has no " << stateStringKey;
        return {};
    }

    EXPECT_EQ (property->type, "http://lv2plug.in/ns/ext/atom#String");
    const auto text = property->asString();
    const auto block = decodeBlockText (text);

    if (! block)
    {
        ADD_FAILURE() << "StateString is not a block in text form: " << text.substr (0, 80);
        return {};
    }

    const auto xml = xmlFromBlock (*block);

    if (! xml)
    {
        ADD_FAILURE() << "the state block is not an XML block (" << block->size() << " bytes)";
        return {};
    }

    const auto parsed = parseStateXml (*xml);

    if (! parsed)
    {
        ADD_FAILURE() << "the state XML does not parse: " << *xml;
        return {};
    }

    return *parsed;
}

StateXml stateXml (Instance& instance)
{
    return stateXml (instance.saveState());
}

const std::vector<ExpectedParameter>& expectedParameters()
{
    using K = Kind;

    static const std::vector<ExpectedParameter> table {
        { "lang", "SPRÅK", K::choice, 0, 1, 0, { "Svenska", "English" } },
        { "play", "SPELA", K::choice, 0, 2, 0, { "Takt", "Fras", "Tangent" } },
        { "rytm", "RYTM", K::choice, 0, 5, 0, { "Rak", "Euklid", "Stamning", "Baklänges", "Slump", "Fråga/svar" } },
        { "div", "STEG", K::choice, 0, 4, 1, { "1/8", "1/16", "1/8 T", "1/16 T", "1/32" } },
        { "hits", "TRÄFFAR", K::integer, 1, 16, 5, {} },
        { "steps", "AV", K::integer, 2, 16, 8, {} },
        { "bars", "TAKTER", K::choice, 0, 4, 2, { "Fri", "1 takt", "2 takter", "4 takter", "8 takter" } },
        { "swing", "SVÄNG", K::real, 0, 0.6, 0, {} },
        { "gate", "LÄNGD", K::real, 0.1, 1, 0.85, {} },
        { "stammer", "STAMNING", K::real, 0, 1, 0, {} },
        { "taltempo", "TALTEMPO", K::real, 0.5, 2, 1, {} },
        { "root", "GRUNDTON", K::integer, 24, 84, 48, {} },
        { "melody", "MELODI", K::choice, 0, 5, 0, { "Rak", "Prat", "Arp upp", "Arp ner", "Studs", "Slump" } },
        { "scale", "SKALA", K::choice, 0, 6, 0, { "Moll", "Dur", "Frygisk", "Dorisk", "Pentaton", "Harmonisk", "Kromatisk" } },
        { "autotune", "AUTOTUNE", K::real, 0, 1, 0, {} },
        { "glide", "GLID", K::real, 0.002, 0.5, 0.03, {} },
        { "vibrato", "VIBRATO", K::real, 0, 1, 0, {} },
        { "oct", "OKTAV", K::integer, -2, 2, 0, {} },
        { "kor", "KÖR", K::choice, 0, 9, 0,
          { "Av", "Oktav", "Kvint", "Moll", "Dur", "Sus4", "Moll 7", "Kluster", "Oktaver", "Tangenter" } },
        { "kormix", "KÖR-NIVÅ", K::real, 0, 1, 0.6, {} },
        { "spread", "SVÄV", K::real, 0, 50, 10, {} },
        { "input", "INGÅNG", K::choice, 0, 1, 0, { "Text", "Mik / spår" } },
        { "route", "VÄG", K::choice, 0, 1, 0, { "Direkt", "Vocoder" } },
        { "source", "KÄLLA", K::choice, 0, 4, 0, { "Surr", "Fyrkant", "Supersåg", "Brus", "Puls" } },
        { "formant", "FORMANT", K::real, -12, 12, 0, {} },
        { "flfo", "MUN-LFO", K::real, 0, 1, 0, {} },
        { "flfodiv", "MUN-TAKT", K::choice, 0, 6, 4, { "4 takter", "2 takter", "1 takt", "1/2", "1/4", "1/8", "1/16" } },
        { "breath", "ANDNING", K::real, 0, 1, 0, {} },
        { "bright", "LJUS", K::real, 0, 1, 0.5, {} },
        { "sharp", "SKÄRPA", K::real, 0, 1, 0.5, {} },
        { "bands", "BAND", K::integer, 6, 40, 20, {} },
        { "react", "REAKTION", K::real, 2, 200, 15, {} },
        { "bandrytm", "BAND-RYTM", K::real, 0, 1, 0, {} },
        { "bandhits", "BAND-TRÄFF", K::integer, 1, 15, 5, {} },
        { "frys", "FRYS", K::toggle, 0, 1, 0, { "Off", "On" } },
        { "sibilans", "SIBILANS", K::real, 0, 1, 0.4, {} },
        { "ring", "RING", K::real, 0, 1, 0, {} },
        { "ringhz", "RING-TON", K::real, 10, 1200, 60, {} },
        { "crush", "KROSS", K::real, 0, 1, 0, {} },
        { "tone", "LUR", K::choice, 0, 4, 0, { "Av", "Megafon", "Telefon", "Radio", "Plåtrör" } },
        { "tonemix", "LUR-MÄNGD", K::real, 0, 1, 0.7, {} },
        { "korn", "KORN", K::real, 0, 1, 0, {} },
        { "ekomix", "EKO", K::real, 0, 1, 0, {} },
        { "ekodiv", "EKO-TID", K::choice, 0, 7, 2,
          { "1/16", "1/8", "1/8 punkt", "1/4", "1/4 punkt", "1/8 T", "1/4 T", "3/16" } },
        { "ekofb", "EKO-ÅTER", K::real, 0, 0.7, 0.35, {} },
        { "rummix", "RUM", K::real, 0, 1, 0.15, {} },
        { "rumsize", "STORLEK", K::real, 0, 1, 0.6, {} },
        { "shimmer", "SHIMMER", K::real, 0, 1, 0, {} },
        { "plat", "PLÅT", K::real, 0, 1, 0, {} },
        { "width", "BREDD", K::real, 0, 1, 0.3, {} },
        { "drive", "DRIV", K::real, 0, 1, 0, {} },
        { "vol", "VOLYM", K::real, -24, 12, 0, {} },
        { "bend", "BÖJ", K::integer, 0, 24, 2, {} },
        { "anslag", "ANSLAG", K::real, 0, 1, 0, {} },
        { "uttal", "UTTAL", K::choice, 0, 1, 1, { "Regler", "Ordbok" } },
        { "fras", "FRAS", K::integer, 1, 8, 1, {} },
    };

    return table;
}

} // namespace morvanta::lv2test
