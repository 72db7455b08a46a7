#include "RenderOptions.h"

#include "params/ParamTable.h"
#include "params/Presets.h"

#include <gtest/gtest.h>

using namespace morvanta;
using namespace morvanta::render;

namespace
{

using Args = std::vector<std::string>;

// Every list gets a length and an output unless it is about them.
Args complete (Args args)
{
    args.insert (args.end(), { "--bars", "1", "-o", "out.wav" });
    return args;
}

} // namespace

TEST (RenderOptions, DefaultsAreThoseOfANewInstanceInAHost)
{
    const auto r = parseArguments ({ "--bars", "1", "-o", "out.wav" });
    ASSERT_TRUE (r.ok()) << r.error;
    const auto& o = r.options;

    EXPECT_FALSE (o.preset.has_value());
    EXPECT_FALSE (o.text.has_value());
    EXPECT_TRUE (o.settings.empty());
    EXPECT_EQ (o.bpm, 120.0);
    EXPECT_FALSE (o.stopped);
    EXPECT_EQ (o.sampleRate, 48000);
    EXPECT_EQ (o.blockSize, 256);
    EXPECT_TRUE (o.inputPath.isEmpty());
    EXPECT_EQ (o.outputPath, "out.wav");
    EXPECT_DOUBLE_EQ (o.lengthSeconds(), 2.0);
}

TEST (RenderOptions, EveryOptionIsRead)
{
    const auto r = parseArguments ({ "--preset", "3", "--text", "h\xc3\xa4r \xc3\xa4r vi", "--bpm=90.5", "--stopped",
                                     "--note", "60:0:4", "--note=72:1.5:0.25", "--input", "in put.wav", "--rate", "44100",
                                     "--block", "1000", "--seconds", "2.5", "--output", "/tmp/x y.wav" });
    ASSERT_TRUE (r.ok()) << r.error;
    const auto& o = r.options;

    EXPECT_EQ (o.preset, 3);
    ASSERT_TRUE (o.text.has_value());
    EXPECT_EQ (*o.text, juce::String::fromUTF8 ("h\xc3\xa4r \xc3\xa4r vi"));
    EXPECT_EQ (o.text->length(), 9);
    EXPECT_DOUBLE_EQ (o.bpm, 90.5);
    EXPECT_TRUE (o.stopped);
    ASSERT_EQ (o.notes.size(), 2u);
    EXPECT_EQ (o.notes[0].key, 60);
    EXPECT_EQ (o.notes[0].startBeats, 0.0);
    EXPECT_EQ (o.notes[0].lengthBeats, 4.0);
    EXPECT_EQ (o.notes[1].key, 72);
    EXPECT_EQ (o.notes[1].startBeats, 1.5);
    EXPECT_EQ (o.notes[1].lengthBeats, 0.25);
    EXPECT_EQ (o.inputPath, "in put.wav");
    EXPECT_EQ (o.sampleRate, 44100);
    EXPECT_EQ (o.blockSize, 1000);
    EXPECT_DOUBLE_EQ (o.lengthSeconds(), 2.5);
    EXPECT_EQ (o.outputPath, "/tmp/x y.wav");
}

// A song brings its own length and tempo: --midi needs neither, and --bpm says whether the song
// keeps its own tempo map.
TEST (RenderOptions, ASongNeedsNoLengthAndKeepsItsTempoUnlessGivenOne)
{
    const auto own = parseArguments ({ "--midi", "s\xc3\xa5ng.mid", "-o", "out.wav" });
    ASSERT_TRUE (own.ok()) << own.error;
    EXPECT_EQ (own.options.midiPath, juce::String::fromUTF8 ("s\xc3\xa5ng.mid"));
    EXPECT_FALSE (own.options.bpmGiven);
    EXPECT_FALSE (own.options.bars.has_value());
    EXPECT_FALSE (own.options.seconds.has_value());

    const auto given = parseArguments ({ "--midi=song.mid", "--bpm", "90", "--bars", "1000", "-o", "out.wav" });
    ASSERT_TRUE (given.ok()) << given.error;
    EXPECT_TRUE (given.options.bpmGiven);
    EXPECT_EQ (given.options.bpm, 90.0);

    EXPECT_FALSE (parseArguments ({ "--bars", "1", "-o", "out.wav" }).options.bpmGiven);
}

TEST (RenderOptions, BarsAreFourBeatsAtTheTempo)
{
    const auto r = parseArguments ({ "--bpm", "90", "--bars", "3", "-o", "out.wav" });
    ASSERT_TRUE (r.ok()) << r.error;
    EXPECT_DOUBLE_EQ (r.options.lengthSeconds(), 3 * 4 * 60.0 / 90.0);
}

TEST (RenderOptions, PresetsByNumberOrByName)
{
    const struct { const char* arg; int index; } cases[] {
        { "0", 0 },
        { "11", 11 },
        { "ROBOT - Verkm\xc3\xa4staren", 0 },
        { "K\xc3\x96R - Katedral av Betong", 69 },
        { "k\xc3\xb6r - katedral av betong", 69 },   // case folded, Swedish letters too
        { "ACID - 303 Pratar", 171 },
    };

    for (const auto& c : cases)
    {
        const auto r = parseArguments (complete ({ "--preset", c.arg }));
        ASSERT_TRUE (r.ok()) << c.arg << ": " << r.error;
        EXPECT_EQ (r.options.preset, c.index) << c.arg;
    }
}

TEST (RenderOptions, ParameterValuesInTheirOwnUnitsOrByChoiceText)
{
    const struct { const char* arg; P param; float value; } cases[] {
        { "vol=-6.5", P::vol, -6.5f },
        { "vol=12", P::vol, 12.0f },
        { "vol=-24", P::vol, -24.0f },
        { "ringhz=+440", P::ringhz, 440.0f },
        { "hits=7", P::hits, 7.0f },
        { "oct=-2", P::oct, -2.0f },
        { "route=Vocoder", P::route, 1.0f },
        { "route=vocoder", P::route, 1.0f },
        { "route=Direkt", P::route, 0.0f },
        { "div=1/16", P::div, 1.0f },
        { "div=1/8 T", P::div, 2.0f },      // not "1/8"
        { "div=1/8", P::div, 0.0f },
        { "input=Mik / sp\xc3\xa5r", P::input, 1.0f },
        { "rytm=Bakl\xc3\xa4nges", P::rytm, 3.0f },
        { "rytm=BAKL\xc3\x84NGES", P::rytm, 3.0f },
        { "bars=4 takter", P::bars, 3.0f },
        { "ekodiv=3/16", P::ekodiv, 7.0f },
        { "frys=1", P::frys, 1.0f },
        { "frys=off", P::frys, 0.0f },
        { "frys=ON", P::frys, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto r = parseArguments (complete ({ "--set", c.arg }));
        ASSERT_TRUE (r.ok()) << c.arg << ": " << r.error;
        ASSERT_EQ (r.options.settings.size(), 1u) << c.arg;
        EXPECT_EQ (r.options.settings[0].index, (int) c.param) << c.arg;
        EXPECT_FLOAT_EQ (r.options.settings[0].value, c.value) << c.arg;
    }

    // Applied in the order given, so the last one wins.
    const auto r = parseArguments (complete ({ "--set", "vol=-3", "--set", "route=Vocoder", "--set", "vol=2" }));
    ASSERT_TRUE (r.ok()) << r.error;
    ASSERT_EQ (r.options.settings.size(), 3u);
    EXPECT_EQ (r.options.settings[2].index, (int) P::vol);
    EXPECT_EQ (r.options.settings[2].value, 2.0f);
}

TEST (RenderOptions, HelpWinsOverMissingArguments)
{
    for (const Args& args : { Args { "--help" }, Args { "-h" }, Args { "--bpm", "90", "--help" } })
    {
        const auto r = parseArguments (args);
        EXPECT_TRUE (r.help);
        EXPECT_TRUE (r.ok()) << r.error;
    }

    const auto usage = usageText();
    EXPECT_TRUE (usage.contains ("--note KEY:START:LENGTH"));
    EXPECT_TRUE (usage.contains ("--midi FILE.mid"));
    EXPECT_TRUE (usage.contains (juce::String::fromUTF8 ("ROBOT - Verkm\xc3\xa4staren")));
    EXPECT_TRUE (usage.contains (juce::String::fromUTF8 ("Text | Mik / sp\xc3\xa5r")));
}

TEST (RenderOptions, BadArgumentsNameTheProblem)
{
    const juce::String lastPreset (factoryPresets().size() - 1);

    const struct { Args args; juce::String error; } cases[] {
        { complete ({ "--frobnicate" }), "unknown option \"--frobnicate\"" },
        { complete ({ "--frobnicate=3" }), "unknown option \"--frobnicate\"" },
        { complete ({ "-x" }), "unknown option \"-x\"" },
        { complete ({ "stray" }), "unexpected argument \"stray\"" },
        { complete ({ "--set", "foo=1" }), "unknown parameter \"foo\"" },
        { complete ({ "--set", "Vol=1" }), "unknown parameter \"Vol\"" },
        { complete ({ "--set", "vol" }), "--set needs ID=VALUE, got \"vol\"" },
        { complete ({ "--set", "=3" }), "--set needs ID=VALUE, got \"=3\"" },
        { complete ({ "--set", "route=Talkbox" }), "unknown choice \"Talkbox\" for route (choices: Direkt, Vocoder)" },
        { complete ({ "--set", "route=1" }), "unknown choice \"1\" for route (choices: Direkt, Vocoder)" },
        { complete ({ "--set", "vol=12.5" }), "vol: 12.5 is out of range (-24 to 12)" },
        { complete ({ "--set", "swing=0.61" }), "swing: 0.61 is out of range (0 to 0.6)" },
        { complete ({ "--set", "vol=loud" }), "vol: \"loud\" is not a number" },
        { complete ({ "--set", "vol=" }), "vol: \"\" is not a number" },
        { complete ({ "--set", "vol=1,5" }), "vol: \"1,5\" is not a number" },
        { complete ({ "--set", "vol=inf" }), "vol: \"inf\" is not a number" },
        { complete ({ "--set", "hits=2.5" }), "hits: \"2.5\" is not a whole number" },
        { complete ({ "--set", "hits=17" }), "hits: 17 is out of range (1 to 16)" },
        { complete ({ "--set", "frys=maybe" }), "frys: \"maybe\" is not 0, 1, on or off" },
        { complete ({ "--bpm", "12x" }), "--bpm: \"12x\" is not a number" },
        { complete ({ "--bpm", "nan" }), "--bpm: \"nan\" is not a number" },
        { complete ({ "--bpm", " 120" }), "--bpm: \" 120\" is not a number" },
        { complete ({ "--bpm", "300.5" }), "--bpm: 300.5 is out of range (30 to 300)" },
        { complete ({ "--bpm", "-120" }), "--bpm: -120 is out of range (30 to 300)" },
        { complete ({ "--rate", "8000" }), "--rate: 8000 is out of range (22050 to 192000)" },
        { complete ({ "--rate", "44100.5" }), "--rate: \"44100.5\" is not a whole number" },
        { complete ({ "--block", "0" }), "--block: 0 is out of range (1 to 8192)" },
        { complete ({ "--block", "8193" }), "--block: 8193 is out of range (1 to 8192)" },
        { complete ({ "--preset", lastPreset.toStdString() + "0" }),
          "preset " + lastPreset + "0 is out of range (0 to " + lastPreset + ")" },
        { complete ({ "--preset", "-1" }), "preset -1 is out of range (0 to " + lastPreset + ")" },
        { complete ({ "--preset", "ROBOT" }), "unknown preset \"ROBOT\"" },
        { complete ({ "--note", "60:0" }), "--note \"60:0\": expected KEY:START:LENGTH" },
        { complete ({ "--note", "60:0:1:2" }), "--note \"60:0:1:2\": expected KEY:START:LENGTH" },
        { complete ({ "--note", "C4:0:1" }), "--note \"C4:0:1\": key \"C4\" is not a whole number" },
        { complete ({ "--note", "128:0:1" }), "--note \"128:0:1\": key 128 is out of range (0 to 127)" },
        { complete ({ "--note", "60::1" }), "--note \"60::1\": start \"\" is not a number" },
        { complete ({ "--note", "60:-0.5:1" }), "--note \"60:-0.5:1\": start -0.5 is before beat 0" },
        { complete ({ "--note", "60:0:0" }), "--note \"60:0:0\": length must be greater than 0" },
        { complete ({ "--bpm", "120", "--bpm", "90" }), "option --bpm given more than once" },
        { complete ({ "-o", "other.wav" }), "option -o given more than once" },
        { complete ({ "--stopped=1" }), "option --stopped takes no value" },
        { complete ({ "--phrase", "9=hej" }), "--phrase 9 is out of range (1 to 8)" },
        { complete ({ "--phrase", "0=hej" }), "--phrase 0 is out of range (1 to 8)" },
        { complete ({ "--phrase", "hej" }), "--phrase needs N=TEXT with N a whole number, got \"hej\"" },
        { complete ({ "--phrase", "two=hej" }), "--phrase needs N=TEXT with N a whole number, got \"two=hej\"" },
        { complete ({ "--at", "fras=2" }), "--at needs BEAT:ID=VALUE, got \"fras=2\"" },
        { complete ({ "--at", "x:fras=2" }), "--at \"x:fras=2\": beat \"x\" is not a number" },
        { complete ({ "--at", "-1:fras=2" }), "--at \"-1:fras=2\": beat -1 is before beat 0" },
        { complete ({ "--at", "8:fras=9" }), "fras: 9 is out of range (1 to 8)" },
        { complete ({ "--at", "8:foo=1" }), "unknown parameter \"foo\"" },
        { complete ({ "--at", "8:fras" }), "--at needs ID=VALUE, got \"fras\"" },
        { complete ({ "--text", "\xff" }), "the value of --text is not valid UTF-8" },
        { complete ({ "--input", "" }), "option --input needs a value" },
        { { "--bars", "1", "-o", "x.wav", "--bpm" }, "option --bpm needs a value" },
        { { "--bpm", "--bars", "1", "-o", "x.wav" }, "option --bpm needs a value" },
        { { "--bars", "1", "-o" }, "option -o needs a value" },
        { { "--bars", "1", "--seconds", "2", "-o", "x.wav" }, "--bars and --seconds cannot be used together" },
        { { "-o", "x.wav" }, "no length: give --bars N or --seconds S" },
        { { "--bars", "1" }, "no output: give -o OUT.wav" },
        { { "--bars", "0", "-o", "x.wav" }, "--bars: 0 must be greater than 0" },
        { { "--seconds", "-1", "-o", "x.wav" }, "--seconds: -1 must be greater than 0" },
        { { "--seconds", "3600.5", "-o", "x.wav" }, "the render would last 3600.5 s, longer than the 3600 s limit" },
        // The limit is in time, so it depends on the tempo.
        { { "--bars", "451", "--bpm", "30", "-o", "x.wav" }, "the render would last 3608 s, longer than the 3600 s limit" },
        { { "--seconds", "0.00001", "-o", "x.wav" }, "the render would be shorter than one sample" },
        { { "--midi", "song.mid", "--note", "60:0:1", "-o", "x.wav" }, "--note and --midi cannot be used together" },
        { { "--midi", "song.mid", "--seconds", "3601", "-o", "x.wav" }, "the render would last 3601 s, longer than the 3600 s limit" },
        { { "--midi", "a.mid", "--midi", "b.mid", "-o", "x.wav" }, "option --midi given more than once" },
        { { "--midi", "", "-o", "x.wav" }, "option --midi needs a value" },
        { { "--midi", "song.mid" }, "no output: give -o OUT.wav" },
    };

    for (const auto& c : cases)
    {
        const auto r = parseArguments (c.args);
        EXPECT_FALSE (r.ok()) << c.error;
        EXPECT_FALSE (r.help);
        EXPECT_EQ (r.error, c.error);
    }

    EXPECT_TRUE (parseArguments ({ "--bars", "450", "--bpm", "30", "-o", "x.wav" }).ok());
}

TEST (RenderOptions, PhrasesAndAutomationAtBeats)
{
    const auto r = parseArguments (complete ({ "--phrase", "2=refr\xc3\xa4ng = h\xc3\xa4r", "--text", "vers",
                                               "--phrase=8=", "--at", "8:fras=2", "--at=2.5:play=Fras",
                                               "--at", "0:vol=-3" }));
    ASSERT_TRUE (r.ok()) << r.error;
    const auto& o = r.options;
    ASSERT_EQ (o.phrases.size(), 2u);
    EXPECT_EQ (o.phrases[0].slot, 2);
    EXPECT_EQ (o.phrases[0].text, juce::String::fromUTF8 ("refr\xc3\xa4ng = h\xc3\xa4r"));
    EXPECT_EQ (o.phrases[1].slot, 8);
    EXPECT_TRUE (o.phrases[1].text.isEmpty());
    EXPECT_EQ (o.text, juce::String ("vers"));

    ASSERT_EQ (o.automation.size(), 3u);
    EXPECT_EQ (o.automation[0].beat, 8.0);
    EXPECT_EQ (o.automation[0].setting.index, (int) P::fras);
    EXPECT_EQ (o.automation[0].setting.value, 2.0f);
    EXPECT_EQ (o.automation[1].beat, 2.5);
    EXPECT_EQ (o.automation[1].setting.index, (int) P::play);
    EXPECT_EQ (o.automation[1].setting.value, 1.0f);
    EXPECT_EQ (o.automation[2].setting.value, -3.0f);
}
