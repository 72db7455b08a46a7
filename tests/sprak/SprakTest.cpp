#include "SprakFixture.h"

#include "params/ParamTable.h"
#include "params/Presets.h"

#include <set>

using namespace sprakt;

namespace
{
enum class Mode { NotLoaded, Swedish, English };

void enter (Mode m)
{
    sprak::lage() = m != Mode::Swedish;
    sprak::laddat() = m != Mode::NotLoaded;
}

TEST (Tr, CasesInEachMode)
{
    struct Case { Mode mode; const char* in; const char* out; };
    const Case cases[] {
        { Mode::English,   "",                         "" },
        { Mode::English,   "   ",                      "   " },
        { Mode::NotLoaded, "\xc3\x85NGRA",             "\xc3\x85NGRA" },     // English flag set, nothing loaded
        { Mode::Swedish,   "\xc3\x85NGRA",             "\xc3\x85NGRA" },
        { Mode::English,   "\xc3\x85NGRA",             "UNDO" },
        { Mode::English,   "Av",                       "Off" },
        { Mode::English,   "AV",                       "OF" },
        { Mode::English,   "av",                       "av" },
        { Mode::English,   "BAND",                     "BANDS" },
        { Mode::English,   " \xc3\x85NGRA ",           " UNDO " },
        { Mode::English,   "\t NIV\xc3\x85\n",         "\t LEVEL\n" },
        { Mode::English,   "Slumpat ljud \xc2\xb7 ",   "Random sound \xc2\xb7 " },
        { Mode::English,   "Slumpat ljud \xc2\xb7",    "Random sound \xc2\xb7" },
        { Mode::English,   "ljud",                     "sounds" },
        { Mode::English,   "12 ljud",                  "12 ljud" },
        { Mode::English,   "NIV\xc3\x85 \xc2\xb7 VENTIL", "LEVEL \xc2\xb7 VENTIL" },
        { Mode::English,   "K\xc3\x96R",               "CHOIR" },
        { Mode::English,   "SP\xc3\x96KE",             "GHOST" },
        { Mode::English,   "FRYS",                     "FREEZE" },
        { Mode::English,   "ROBOT",                    "ROBOT" },
        { Mode::English,   "UNDO",                     "UNDO" },           // translated twice: unchanged
        { Mode::English,   "OF",                       "OF" },
        { Mode::English,   "Skriv text. Tecken:  -  paus   *  stamning   ~  dra ut   !  h\xc3\xa5rt   ?  fr\xc3\xa5ga",
                           "Type text. Signs:  -  pause   *  stutter   ~  stretch   !  hard   ?  question" },
        // The About story's runs carry their spaces and are found as they are.
        { Mode::English,   " av trasiga radioapparater och ett gammalt talsyntes-chip. ",
                           " from broken radios and an old speech-synthesis chip. " },
        { Mode::English,   "Ett ljud fr\xc3\xa5n betongen", "A sound from the concrete" },
    };

    for (const auto& c : cases)
    {
        enter (c.mode);
        EXPECT_EQ (sprak::tr (utf8 (c.in)), utf8 (c.out)) << "'" << c.in << "' mode " << (int) c.mode;
        EXPECT_EQ (sprak::trU (c.in), utf8 (c.out)) << "'" << c.in << "' mode " << (int) c.mode;
    }
}

TEST (Tr, NullAndInvalidUtf8)
{
    enter (Mode::English);
    EXPECT_EQ (sprak::trU (nullptr), juce::String());

    const juce::String bad = juce::String::charToString ((juce::juce_wchar) 0xFFFD);
    struct Case { const char* in; juce::String out; };
    const Case cases[] {
        { "K\xd6R",              "K" + bad + "R" },          // Latin-1, not UTF-8
        { "\xc3",                bad },                      // cut short
        { "\xff\xfe" "AV",       bad + bad + "AV" },
        { "\xc0\xaf",            bad + bad },                // overlong '/'
        { "\xed\xa0\x80" "x",    bad + bad + bad + "x" },    // surrogate
        { "\xf4\x90\x80\x80",    bad + bad + bad + bad },    // above U+10FFFF
        { "\xe2\x82",            bad + bad },
        { "ok \xf0\x9f\x8e\xb5", utf8 ("ok \xf0\x9f\x8e\xb5") },
    };

    for (const auto& c : cases)
    {
        const auto got = sprak::trU (c.in);
        EXPECT_EQ (got, c.out) << c.in;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (got.toRawUTF8(), std::numeric_limits<int>::max()));
    }
}

TEST (Ordlista, KeysAreUniqueAndEnglishIsNeverAKey)
{
    // The tables' 180 rows, the About card's six texts, the horn's "Telefon", the group "MEGAFON"
    // and the twelve group descriptions.
    ASSERT_EQ (sprak::kOrdlistaAntal, 200);
    std::set<std::string> keys;

    for (int i = 0; i < sprak::kOrdlistaAntal; ++i)
    {
        const auto& par = sprak::kOrdlista[i];
        ASSERT_NE (par.sv, nullptr);
        ASSERT_NE (par.en, nullptr);
        EXPECT_TRUE (keys.insert (par.sv).second) << "twice: " << par.sv;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (par.sv, 1 << 20)) << i;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (par.en, 1 << 20)) << i;
        EXPECT_STRNE (par.en, "") << par.sv;
    }

    for (int i = 0; i < sprak::kOrdlistaAntal; ++i)
        EXPECT_EQ (keys.count (sprak::kOrdlista[i].en), 0u) << "English text is also a Swedish key: " << sprak::kOrdlista[i].en;

    const auto& k = sprak::karta();
    ASSERT_EQ (k.size(), (size_t) sprak::kOrdlistaAntal);

    for (int i = 0; i < sprak::kOrdlistaAntal; ++i)
        EXPECT_EQ (k.at (sprak::kOrdlista[i].sv), sprak::kOrdlista[i].en);
}

// Every label and choice the editor shows from the parameter table, every preset group's name and
// description, reads in English, except the texts that are the same in both languages.
TEST (Ordlista, CoversTheParameterTableAndThePresetGroups)
{
    const std::set<std::string> same {
        "AUTOTUNE", "VIBRATO", "FORMANT", "SHIMMER", "RING",
        "Svenska", "English", "Text", "Vocoder", "Sus4", "Radio",
        "1/2", "1/4", "1/8", "1/16", "1/32", "1/8 T", "1/16 T", "1/4 T", "3/16",
        "ROBOT", "VOCODER", "TALKBOX", "AUTOTUNE", "MONSTER", "CHIP", "RAVE", "ACID",
    };

    const auto& k = sprak::karta();
    auto check = [&] (const char* text, const char* where)
    {
        EXPECT_TRUE (k.count (text) == 1 || same.count (text) == 1) << where << ": no English for '" << text << "'";
    };

    for (int i = 0; i < morvanta::kNumParams; ++i)
    {
        const auto& d = morvanta::paramDefs()[i];
        check (d.label, d.id);

        for (int c = 0; c < d.numChoices; ++c)
            check (d.choices[c], d.id);
    }

    const auto& groups = morvanta::presetGroups();
    ASSERT_EQ (groups.size(), 12);

    for (const auto& group : groups)
    {
        check (group.toRawUTF8(), "group");
        const auto info = morvanta::groupInfo (group);
        ASSERT_TRUE (info.isNotEmpty()) << group;
        EXPECT_EQ (k.count (info.toStdString()), 1u) << "no English for the description of " << group;
    }

    EXPECT_STREQ (k.at ("MEGAFON"), "MEGAPHONE");

    EXPECT_STREQ (k.at ("AV"), "OF");
    EXPECT_STREQ (k.at ("BAND"), "BANDS");
    EXPECT_EQ (k.count ("OF") + k.count ("BANDS"), 0u);
}
} // namespace
