#include "params/Params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>

using namespace morvanta;

namespace
{

constexpr auto F = ParamKind::Float;
constexpr auto I = ParamKind::Int;
constexpr auto C = ParamKind::Choice;
constexpr auto T = ParamKind::Toggle;

struct Row
{
    const char* id;
    const char* label;
    ParamKind kind;
    float minValue, maxValue, defaultValue, skewCentre;
    const char* unit;
    const char* choices;   // joined with '|'
};

// What hosts have stored projects against: new rows may follow, these never change or move.
const Row released[] {
        { "lang",     "SPRÅK",       C, 0,      1,     0,     0,     "",     "Svenska|English" },
        { "play",     "SPELA",       C, 0,      2,     0,     0,     "",     "Takt|Fras|Tangent" },
        { "rytm",     "RYTM",        C, 0,      5,     0,     0,     "",     "Rak|Euklid|Stamning|Baklänges|Slump|Fråga/svar" },
        { "div",      "STEG",        C, 0,      4,     1,     0,     "",     "1/8|1/16|1/8 T|1/16 T|1/32" },
        { "hits",     "TRÄFFAR",     I, 1,      16,    5,     0,     "",     "" },
        { "steps",    "AV",          I, 2,      16,    8,     0,     "",     "" },
        { "bars",     "TAKTER",      C, 0,      4,     2,     0,     "",     "Fri|1 takt|2 takter|4 takter|8 takter" },
        { "swing",    "SVÄNG",       F, 0,      0.6f,  0,     0,     "",     "" },
        { "gate",     "LÄNGD",       F, 0.1f,   1,     0.85f, 0,     "",     "" },
        { "stammer",  "STAMNING",    F, 0,      1,     0,     0,     "",     "" },
        { "taltempo", "TALTEMPO",    F, 0.5f,   2,     1,     1,     "x",    "" },
        { "root",     "GRUNDTON",    I, 24,     84,    48,    0,     "note", "" },
        { "melody",   "MELODI",      C, 0,      5,     0,     0,     "",     "Rak|Prat|Arp upp|Arp ner|Studs|Slump" },
        { "scale",    "SKALA",       C, 0,      6,     0,     0,     "",     "Moll|Dur|Frygisk|Dorisk|Pentaton|Harmonisk|Kromatisk" },
        { "autotune", "AUTOTUNE",    F, 0,      1,     0,     0,     "",     "" },
        { "glide",    "GLID",        F, 0.002f, 0.5f,  0.03f, 0.06f, "s",    "" },
        { "vibrato",  "VIBRATO",     F, 0,      1,     0,     0,     "",     "" },
        { "oct",      "OKTAV",       I, -2,     2,     0,     0,     "",     "" },
        { "kor",      "KÖR",         C, 0,      9,     0,     0,     "",     "Av|Oktav|Kvint|Moll|Dur|Sus4|Moll 7|Kluster|Oktaver|Tangenter" },
        { "kormix",   "KÖR-NIVÅ",    F, 0,      1,     0.6f,  0,     "",     "" },
        { "spread",   "SVÄV",        F, 0,      50,    10,    0,     "c",    "" },
        { "input",    "INGÅNG",      C, 0,      1,     0,     0,     "",     "Text|Mik / spår" },
        { "route",    "VÄG",         C, 0,      1,     0,     0,     "",     "Direkt|Vocoder" },
        { "source",   "KÄLLA",       C, 0,      4,     0,     0,     "",     "Surr|Fyrkant|Supersåg|Brus|Puls" },
        { "formant",  "FORMANT",     F, -12,    12,    0,     0,     "st",   "" },
        { "flfo",     "MUN-LFO",     F, 0,      1,     0,     0,     "",     "" },
        { "flfodiv",  "MUN-TAKT",    C, 0,      6,     4,     0,     "",     "4 takter|2 takter|1 takt|1/2|1/4|1/8|1/16" },
        { "breath",   "ANDNING",     F, 0,      1,     0,     0,     "",     "" },
        { "bright",   "LJUS",        F, 0,      1,     0.5f,  0,     "",     "" },
        { "sharp",    "SKÄRPA",      F, 0,      1,     0.5f,  0,     "",     "" },
        { "bands",    "BAND",        I, 6,      40,    20,    0,     "",     "" },
        { "react",    "REAKTION",    F, 2,      200,   15,    25,    "ms",   "" },
        { "bandrytm", "BAND-RYTM",   F, 0,      1,     0,     0,     "",     "" },
        { "bandhits", "BAND-TRÄFF",  I, 1,      15,    5,     0,     "",     "" },
        { "frys",     "FRYS",        T, 0,      1,     0,     0,     "",     "" },
        { "sibilans", "SIBILANS",    F, 0,      1,     0.4f,  0,     "",     "" },
        { "ring",     "RING",        F, 0,      1,     0,     0,     "",     "" },
        { "ringhz",   "RING-TON",    F, 10,     1200,  60,    120,   "Hz",   "" },
        { "crush",    "KROSS",       F, 0,      1,     0,     0,     "",     "" },
        { "tone",     "LUR",         C, 0,      4,     0,     0,     "",     "Av|Megafon|Telefon|Radio|Plåtrör" },
        { "tonemix",  "LUR-MÄNGD",   F, 0,      1,     0.7f,  0,     "",     "" },
        { "korn",     "KORN",        F, 0,      1,     0,     0,     "",     "" },
        { "ekomix",   "EKO",         F, 0,      1,     0,     0,     "",     "" },
        { "ekodiv",   "EKO-TID",     C, 0,      7,     2,     0,     "",     "1/16|1/8|1/8 punkt|1/4|1/4 punkt|1/8 T|1/4 T|3/16" },
        { "ekofb",    "EKO-ÅTER",    F, 0,      0.7f,  0.35f, 0,     "",     "" },
        { "rummix",   "RUM",         F, 0,      1,     0.15f, 0,     "",     "" },
        { "rumsize",  "STORLEK",     F, 0,      1,     0.6f,  0,     "",     "" },
        { "shimmer",  "SHIMMER",     F, 0,      1,     0,     0,     "",     "" },
        { "plat",     "PLÅT",        F, 0,      1,     0,     0,     "",     "" },
        { "width",    "BREDD",       F, 0,      1,     0.3f,  0,     "",     "" },
        { "drive",    "DRIV",        F, 0,      1,     0,     0,     "",     "" },
        { "vol",      "VOLYM",       F, -24,    12,    0,     0,     "dB",   "" },
        { "bend",     "BÖJ",         I, 0,      24,    2,     0,     "",     "" },
        { "anslag",   "ANSLAG",      F, 0,      1,     0,     0,     "",     "" },
        { "uttal",    "UTTAL",       C, 0,      1,     1,     0,     "",     "Regler|Ordbok" },
        { "fras",     "FRAS",        I, 1,      8,     1,     0,     "",     "" },
};

std::string joinedChoices (const ParamDef& def)
{
    std::string joined;

    for (int c = 0; c < def.numChoices; ++c)
        joined += (c > 0 ? "|" : "") + std::string (def.choices[c]);

    return joined;
}

} // namespace

TEST (ParamRows, ReleasedRowsAreUnchangedAndInPlace)
{
    const int count = (int) std::size (released);
    ASSERT_GE (kNumParams, count);

    for (int i = 0; i < count; ++i)
    {
        const Row& want = released[i];
        const ParamDef& def = paramDefs()[i];
        SCOPED_TRACE (want.id);

        EXPECT_STREQ (def.id, want.id);
        EXPECT_STREQ (def.label, want.label);
        EXPECT_EQ (def.kind, want.kind);
        EXPECT_EQ (def.minValue, want.minValue);
        EXPECT_EQ (def.maxValue, want.maxValue);
        EXPECT_EQ (def.defaultValue, want.defaultValue);
        EXPECT_EQ (def.skewCentre, want.skewCentre);
        EXPECT_STREQ (def.unit, want.unit);
        EXPECT_EQ (joinedChoices (def), want.choices);
        EXPECT_EQ (def.choices == nullptr, def.numChoices == 0);
    }
}

TEST (ParamRows, EveryEnumeratorNamesItsRow)
{
    const struct { P p; const char* name; } enumerators[] {
#define MORVANTA_PARAM(id, ...) { P::id, #id },
#include "params/ParamRows.h"
#undef MORVANTA_PARAM
    };

    ASSERT_EQ ((int) std::size (enumerators), kNumParams);
    std::set<std::string> ids;

    for (int i = 0; i < kNumParams; ++i)
    {
        EXPECT_EQ ((int) enumerators[i].p, i) << enumerators[i].name;
        EXPECT_STREQ (paramDef (enumerators[i].p).id, enumerators[i].name);
        EXPECT_EQ (paramIndexOf (enumerators[i].name), i);
        EXPECT_TRUE (ids.insert (paramDefs()[i].id).second) << "duplicate " << paramDefs()[i].id;
    }
}

// Each field follows its own row and no other: moving one value changes exactly one field.
TEST (ParamRows, EachFieldFollowsItsOwnRow)
{
    using Read = double (*) (const Params&);
    const struct { const char* field; Read read; } fields[] {
#define MORVANTA_PARAM(id, label, kind, min, max, def, skew, unit, choices, type, field, conv, tip) \
        { #field, [] (const Params& s) { return (double) s.field; } },
#include "params/ParamRows.h"
#undef MORVANTA_PARAM
    };

    float defaults[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        defaults[i] = paramDefs()[i].defaultValue;

    const Params base = makeParams (defaults);

    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamDef& def = paramDefs()[i];
        float values[kNumParams];
        std::copy (std::begin (defaults), std::end (defaults), values);
        values[i] = def.defaultValue == def.maxValue ? def.minValue : def.maxValue;
        const Params moved = makeParams (values);

        for (int j = 0; j < kNumParams; ++j)
            EXPECT_EQ (fields[j].read (moved) != fields[j].read (base), i == j) << def.id << " -> " << fields[j].field;
    }
}

TEST (ParamRows, Conversions)
{
    const struct { P p; float value; double (*read) (const Params&); double expected; } cases[] {
        { P::lang,    1.0f,    [] (const Params& s) { return (double) s.english; },   1 },
        { P::lang,    0.49f,   [] (const Params& s) { return (double) s.english; },   0 },
        { P::frys,    0.5f,    [] (const Params& s) { return (double) s.frys; },      0 },
        { P::frys,    0.51f,   [] (const Params& s) { return (double) s.frys; },      1 },
        { P::hits,    4.5f,    [] (const Params& s) { return (double) s.hits; },      5 },
        { P::oct,     -1.5f,   [] (const Params& s) { return (double) s.oct; },       -2 },
        { P::div,     1.0f,    [] (const Params& s) { return (double) s.stepBeats; }, 0.25 },
        { P::div,     4.0f,    [] (const Params& s) { return (double) s.stepBeats; }, 0.125 },
        { P::bars,    0.0f,    [] (const Params& s) { return (double) s.groupBars; }, 0 },
        { P::bars,    3.0f,    [] (const Params& s) { return (double) s.groupBars; }, 4 },
        { P::flfodiv, 0.0f,    [] (const Params& s) { return (double) s.flfoBeats; }, 16 },
        { P::flfodiv, 9.0f,    [] (const Params& s) { return (double) s.flfoBeats; }, 0.25 },
        { P::ekodiv,  2.0f,    [] (const Params& s) { return (double) s.ekoBeats; },  0.75 },
        { P::ekodiv,  -1.0f,   [] (const Params& s) { return (double) s.ekoBeats; },  0.25 },
        { P::vol,     0.0f,    [] (const Params& s) { return (double) s.volGain; },   1 },
        { P::vol,     -6.0f,   [] (const Params& s) { return (double) s.volGain; },   std::pow (10.0, -0.3) },
        { P::vol,     -120.0f, [] (const Params& s) { return (double) s.volGain; },   0 },
        { P::react,   42.5f,   [] (const Params& s) { return (double) s.react; },     42.5 },
    };

    for (const auto& c : cases)
    {
        float values[kNumParams];
        for (int i = 0; i < kNumParams; ++i)
            values[i] = paramDefs()[i].defaultValue;

        values[(int) c.p] = c.value;
        EXPECT_NEAR (c.read (makeParams (values)), c.expected, 1e-6) << paramDef (c.p).id << " = " << c.value;
    }
}
