#include "params/ParamTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace morvanta
{
namespace
{

const char* const langChoices[]    { "Svenska", "English" };
const char* const playChoices[]    { "Takt", "Fras", "Tangent" };
const char* const rytmChoices[]    { "Rak", "Euklid", "Stamning", "Bakl\xc3\xa4nges", "Slump", "Fr\xc3\xa5ga/svar" };
const char* const divChoices[]     { "1/8", "1/16", "1/8 T", "1/16 T", "1/32" };
const char* const barsChoices[]    { "Fri", "1 takt", "2 takter", "4 takter", "8 takter" };
const char* const melodyChoices[]  { "Rak", "Prat", "Arp upp", "Arp ner", "Studs", "Slump" };
const char* const scaleChoices[]   { "Moll", "Dur", "Frygisk", "Dorisk", "Pentaton", "Harmonisk", "Kromatisk" };
const char* const korChoices[]     { "Av", "Oktav", "Kvint", "Moll", "Dur", "Sus4", "Moll 7", "Kluster", "Oktaver", "Tangenter" };
const char* const inputChoices[]   { "Text", "Mik / sp\xc3\xa5r" };
const char* const routeChoices[]   { "Direkt", "Vocoder" };
const char* const sourceChoices[]  { "Surr", "Fyrkant", "Supers\xc3\xa5g", "Brus", "Puls" };
const char* const flfodivChoices[] { "4 takter", "2 takter", "1 takt", "1/2", "1/4", "1/8", "1/16" };
const char* const toneChoices[]    { "Av", "Megafon", "Telefon", "Radio", "Pl\xc3\xa5tr\xc3\xb6r" };
const char* const ekodivChoices[]  { "1/16", "1/8", "1/8 punkt", "1/4", "1/4 punkt", "1/8 T", "1/4 T", "3/16" };

#define MV_CHOICES(list) list, (int) std::size (list)
#define MV_NONE nullptr, 0

constexpr auto F = ParamKind::Float;
constexpr auto I = ParamKind::Int;
constexpr auto C = ParamKind::Choice;
constexpr auto T = ParamKind::Toggle;

// Labels are UTF-8 byte sequences: a narrow literal's encoding is not something JUCE may guess.
const ParamDef table[kNumParams] {
    { "lang",     "SPR\xc3\x85K",            C, 0,     1,    0,    0,    "",     MV_CHOICES (langChoices) },
    { "play",     "SPELA",                   C, 0,     2,    0,    0,    "",     MV_CHOICES (playChoices) },
    { "rytm",     "RYTM",                    C, 0,     5,    0,    0,    "",     MV_CHOICES (rytmChoices) },
    { "div",      "STEG",                    C, 0,     4,    1,    0,    "",     MV_CHOICES (divChoices) },
    { "hits",     "TR\xc3\x84" "FFAR",       I, 1,     16,   5,    0,    "",     MV_NONE },
    { "steps",    "AV",                      I, 2,     16,   8,    0,    "",     MV_NONE },
    { "bars",     "TAKTER",                  C, 0,     4,    2,    0,    "",     MV_CHOICES (barsChoices) },
    { "swing",    "SV\xc3\x84NG",            F, 0,     0.6f, 0,    0,    "",     MV_NONE },
    { "gate",     "L\xc3\x84NGD",            F, 0.1f,  1,    0.85f, 0,   "",     MV_NONE },
    { "stammer",  "STAMNING",                F, 0,     1,    0,    0,    "",     MV_NONE },
    { "taltempo", "TALTEMPO",                F, 0.5f,  2,    1,    1,    "x",    MV_NONE },
    { "root",     "GRUNDTON",                I, 24,    84,   48,   0,    "note", MV_NONE },
    { "melody",   "MELODI",                  C, 0,     5,    0,    0,    "",     MV_CHOICES (melodyChoices) },
    { "scale",    "SKALA",                   C, 0,     6,    0,    0,    "",     MV_CHOICES (scaleChoices) },
    { "autotune", "AUTOTUNE",                F, 0,     1,    0,    0,    "",     MV_NONE },
    { "glide",    "GLID",                    F, 0.002f, 0.5f, 0.03f, 0.06f, "s", MV_NONE },
    { "vibrato",  "VIBRATO",                 F, 0,     1,    0,    0,    "",     MV_NONE },
    { "oct",      "OKTAV",                   I, -2,    2,    0,    0,    "",     MV_NONE },
    { "kor",      "K\xc3\x96R",              C, 0,     9,    0,    0,    "",     MV_CHOICES (korChoices) },
    { "kormix",   "K\xc3\x96R-NIV\xc3\x85",  F, 0,     1,    0.6f, 0,    "",     MV_NONE },
    { "spread",   "SV\xc3\x84V",             F, 0,     50,   10,   0,    "c",    MV_NONE },
    { "input",    "ING\xc3\x85NG",           C, 0,     1,    0,    0,    "",     MV_CHOICES (inputChoices) },
    { "route",    "V\xc3\x84G",              C, 0,     1,    0,    0,    "",     MV_CHOICES (routeChoices) },
    { "source",   "K\xc3\x84LLA",            C, 0,     4,    0,    0,    "",     MV_CHOICES (sourceChoices) },
    { "formant",  "FORMANT",                 F, -12,   12,   0,    0,    "st",   MV_NONE },
    { "flfo",     "MUN-LFO",                 F, 0,     1,    0,    0,    "",     MV_NONE },
    { "flfodiv",  "MUN-TAKT",                C, 0,     6,    4,    0,    "",     MV_CHOICES (flfodivChoices) },
    { "breath",   "ANDNING",                 F, 0,     1,    0,    0,    "",     MV_NONE },
    { "bright",   "LJUS",                    F, 0,     1,    0.5f, 0,    "",     MV_NONE },
    { "sharp",    "SK\xc3\x84RPA",           F, 0,     1,    0.5f, 0,    "",     MV_NONE },
    { "bands",    "BAND",                    I, 6,     40,   20,   0,    "",     MV_NONE },
    { "react",    "REAKTION",                F, 2,     200,  15,   25,   "ms",   MV_NONE },
    { "bandrytm", "BAND-RYTM",               F, 0,     1,    0,    0,    "",     MV_NONE },
    { "bandhits", "BAND-TR\xc3\x84" "FF",    I, 1,     15,   5,    0,    "",     MV_NONE },
    { "frys",     "FRYS",                    T, 0,     1,    0,    0,    "",     MV_NONE },
    { "sibilans", "SIBILANS",                F, 0,     1,    0.4f, 0,    "",     MV_NONE },
    { "ring",     "RING",                    F, 0,     1,    0,    0,    "",     MV_NONE },
    { "ringhz",   "RING-TON",                F, 10,    1200, 60,   120,  "Hz",   MV_NONE },
    { "crush",    "KROSS",                   F, 0,     1,    0,    0,    "",     MV_NONE },
    { "tone",     "LUR",                     C, 0,     4,    0,    0,    "",     MV_CHOICES (toneChoices) },
    { "tonemix",  "LUR-M\xc3\x84NGD",        F, 0,     1,    0.7f, 0,    "",     MV_NONE },
    { "korn",     "KORN",                    F, 0,     1,    0,    0,    "",     MV_NONE },
    { "ekomix",   "EKO",                     F, 0,     1,    0,    0,    "",     MV_NONE },
    { "ekodiv",   "EKO-TID",                 C, 0,     7,    2,    0,    "",     MV_CHOICES (ekodivChoices) },
    { "ekofb",    "EKO-\xc3\x85TER",         F, 0,     0.7f, 0.35f, 0,   "",     MV_NONE },
    { "rummix",   "RUM",                     F, 0,     1,    0.15f, 0,   "",     MV_NONE },
    { "rumsize",  "STORLEK",                 F, 0,     1,    0.6f, 0,    "",     MV_NONE },
    { "shimmer",  "SHIMMER",                 F, 0,     1,    0,    0,    "",     MV_NONE },
    { "plat",     "PL\xc3\x85T",             F, 0,     1,    0,    0,    "",     MV_NONE },
    { "width",    "BREDD",                   F, 0,     1,    0.3f, 0,    "",     MV_NONE },
    { "drive",    "DRIV",                    F, 0,     1,    0,    0,    "",     MV_NONE },
    { "vol",      "VOLYM",                   F, -24,   12,   0,    0,    "dB",   MV_NONE },
};

#undef MV_CHOICES
#undef MV_NONE

template <typename T, size_t N>
T pick (const T (&list)[N], int index) noexcept
{
    return list[std::clamp (index, 0, (int) N - 1)];
}

} // namespace

const char* const noteName[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const ParamDef* paramDefs() noexcept              { return table; }
const ParamDef& paramDef (P p) noexcept           { return table[(int) p]; }

int paramIndexOf (const char* id) noexcept
{
    for (int i = 0; i < kNumParams; ++i)
        if (std::strcmp (table[i].id, id) == 0)
            return i;

    return -1;
}

float divBeats (int index) noexcept
{
    static constexpr float beats[] { 0.5f, 0.25f, 1.0f / 3.0f, 1.0f / 6.0f, 0.125f };
    return pick (beats, index);
}

int barsChoice (int index) noexcept
{
    static constexpr int bars[] { 0, 1, 2, 4, 8 };
    return pick (bars, index);
}

float fLfoBeatsFor (int index) noexcept
{
    static constexpr float beats[] { 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f };
    return pick (beats, index);
}

float ekoBeatsFor (int index) noexcept
{
    static constexpr float beats[] { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 1.0f / 3.0f, 2.0f / 3.0f, 0.375f };
    return pick (beats, index);
}

} // namespace morvanta
