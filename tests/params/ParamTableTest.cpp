#include "../support/Utf8.h"

#include "params/FormatValue.h"
#include "params/ParamLayout.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>

using namespace morvanta;

namespace
{

struct Layout
{
    // A processor-less host for the layout: the parameters need an owner to exist.
    struct Owner : juce::AudioProcessor
    {
        Owner() : juce::AudioProcessor (BusesProperties()), apvts (*this, nullptr, "MORVANTA", createLayout()) {}
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
        juce::AudioProcessorValueTreeState apvts;
    };

    Owner owner;
    juce::RangedAudioParameter& operator[] (const char* id) { return *owner.apvts.getParameter (id); }
};

} // namespace

TEST (ParamTable, LayoutHoldsTheTableInOrder)
{
    Layout layout;
    const auto& params = layout.owner.getParameters();
    ASSERT_EQ (params.size(), kNumParams);

    std::set<std::string> ids;

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& def = paramDefs()[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), def.id);
        EXPECT_EQ (p->getVersionHint(), 1) << def.id;
        EXPECT_EQ (p->getName (100), utf8 (def.label)) << def.id;
        EXPECT_EQ (p->getLabel(), juce::String()) << def.id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, def.minValue) << def.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, def.maxValue) << def.id;
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), def.defaultValue, 1e-5f) << def.id;
        EXPECT_TRUE (ids.insert (def.id).second) << "duplicate " << def.id;
        EXPECT_EQ (paramIndexOf (def.id), i);
    }

    EXPECT_EQ (paramIndexOf ("nope"), -1);
    EXPECT_STREQ (paramDef (P::lang).id, "lang");
    EXPECT_STREQ (paramDef (P::vol).id, "vol");
}

TEST (ParamTable, LabelsAreUtf8)
{
    Layout layout;
    // Bytes, not code points: a Latin-1 reading of the table would show "SPRÃ…K".
    EXPECT_EQ (std::string (layout["lang"].getName (100).toRawUTF8()), "SPR\xc3\x85K");
    EXPECT_EQ (std::string (layout["kormix"].getName (100).toRawUTF8()), "K\xc3\x96R-NIV\xc3\x85");
    EXPECT_EQ (std::string (layout["input"].getText (1.0f, 100).toRawUTF8()), "Mik / sp\xc3\xa5r");
}

TEST (ParamTable, SkewsPutTheCentreMidTravel)
{
    Layout layout;
    const struct { const char* id; float skew; float centre; } cases[] {
        { "taltempo", 0.6309f, 1.0f }, { "glide", 0.3224f, 0.06f }, { "react", 0.3220f, 25.0f }, { "ringhz", 0.2911f, 120.0f },
    };

    for (const auto& c : cases)
    {
        const auto& range = layout[c.id].getNormalisableRange();
        EXPECT_NEAR (range.skew, c.skew, 1e-4f) << c.id;
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, c.centre * 1e-4f) << c.id;
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_EQ (range.interval, 0.0f);
    }

    EXPECT_EQ (layout["swing"].getNormalisableRange().skew, 1.0f);
    EXPECT_EQ (layout["vol"].getNormalisableRange().skew, 1.0f);
}

TEST (ParamTable, DefaultsShowAsTheirChoices)
{
    Layout layout;
    const struct { const char* id; const char* text; } cases[] {
        { "div", "1/16" }, { "bars", "2 takter" }, { "flfodiv", "1/4" }, { "ekodiv", "1/8 punkt" }, { "kor", "Av" },
        { "lang", "Svenska" }, { "hits", "5" }, { "root", "C2" }, { "vol", "0.0 dB" }, { "gate", "83 %" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (layout[c.id].getCurrentValueAsText(), utf8 (c.text)) << c.id;

    EXPECT_FALSE (layout["frys"].getValue() > 0.5f);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&layout["frys"]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&layout["oct"]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&layout["kor"]), nullptr);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (layout["kor"]).choices.size(), 10);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (layout["kor"]).choices[9], "Tangenter");
}

TEST (ParamTable, FormatValueRules)
{
    const struct { P p; float value; const char* text; } cases[] {
        { P::root, 48, "C2" }, { P::root, 84, "C5" }, { P::root, 61, "C#3" }, { P::root, 60, "C3" }, { P::root, 24, "C0" },
        { P::root, 23, "B-1" }, { P::root, 11, "B-2" }, { P::root, 0, "C-2" },
        { P::vol, 0, "0.0 dB" }, { P::vol, 12, "+12.0 dB" }, { P::vol, -24, "-24.0 dB" }, { P::vol, 3, "+3.0 dB" },
        { P::ringhz, 999, "999 Hz" }, { P::ringhz, 1000, "1.0 kHz" }, { P::ringhz, 1200, "1.2 kHz" },
        { P::ringhz, 10, "10 Hz" }, { P::ringhz, 60, "60 Hz" }, { P::ringhz, 9.5f, "9.50 Hz" }, { P::ringhz, 123.456789f, "123.457 Hz" },
        { P::glide, 0.5f, "500 ms" }, { P::glide, 0.03f, "30 ms" }, { P::glide, 0.002f, "2 ms" }, { P::glide, 1.0f, "1.00 s" },
        { P::glide, 2.5f, "2.50 s" },
        { P::formant, 0, "0.0 st" }, { P::formant, -3.5f, "-3.5 st" }, { P::formant, 12, "+12.0 st" },
        { P::taltempo, 0.5f, "0.50x" }, { P::taltempo, 1, "1.00x" },
        { P::spread, 10, "10 c" }, { P::react, 15, "15 ms" }, { P::react, 2.5f, "3 ms" },
        { P::swing, 0.6f, "100 %" }, { P::swing, 0.3f, "50 %" }, { P::gate, 0.1f, "0 %" }, { P::gate, 0.85f, "83 %" },
        { P::oct, 1, "+1" }, { P::oct, 0, "0" }, { P::oct, -2, "-2" }, { P::hits, 5, "5" }, { P::bands, 40, "40" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatValue (paramDef (c.p), c.value), juce::String (c.text)) << paramDef (c.p).id << " " << c.value;
}

// Hosts may run with a comma as the decimal mark. The machine may have no such locale installed:
// one is compiled into a temporary folder for the test.
bool switchToCommaLocale()
{
    for (const char* name : { "sv_SE.UTF-8", "de_DE.UTF-8" })
        if (std::setlocale (LC_NUMERIC, name) != nullptr)
            return true;

    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvanta-locale");
    dir.createDirectory();
    const auto target = dir.getChildFile ("sv_SE.UTF-8").getFullPathName();
    const auto command = "localedef -i sv_SE -f UTF-8 '" + target + "' >/dev/null 2>&1";

    if (std::system (command.toRawUTF8()) != 0 && ! dir.getChildFile ("sv_SE.UTF-8").exists())
        return false;

    setenv ("LOCPATH", dir.getFullPathName().toRawUTF8(), 1);
    return std::setlocale (LC_NUMERIC, "sv_SE.UTF-8") != nullptr;
}

TEST (ParamTable, FormatValueIgnoresTheNumericLocale)
{
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";

    if (! switchToCommaLocale())
        GTEST_SKIP() << "no comma-decimal locale available";

    char probe[16];
    std::snprintf (probe, sizeof (probe), "%.1f", 1.5);
    EXPECT_STREQ (probe, "1,5");   // the locale really is in force

    EXPECT_EQ (formatValue (paramDef (P::vol), 1.5f), "+1.5 dB");
    EXPECT_EQ (formatValue (paramDef (P::ringhz), 123.5f), "123.5 Hz");
    EXPECT_EQ (formatValue (paramDef (P::taltempo), 0.75f), "0.75x");
    std::setlocale (LC_NUMERIC, saved.c_str());
}

TEST (ParamTable, HostTextsComeFromFormatValue)
{
    Layout layout;
    auto& root = layout["root"];
    root.setValueNotifyingHost (root.convertTo0to1 (61));
    EXPECT_EQ (root.getCurrentValueAsText(), "C#3");

    auto& ringhz = layout["ringhz"];
    EXPECT_EQ (ringhz.getText (ringhz.convertTo0to1 (1200), 0), "1.2 kHz");
}

TEST (ParamTable, RhythmicLookups)
{
    const float div[] { 0.5f, 0.25f, 1.0f / 3.0f, 1.0f / 6.0f, 0.125f };
    const int bars[] { 0, 1, 2, 4, 8 };
    const float flfo[] { 16, 8, 4, 2, 1, 0.5f, 0.25f };
    const float eko[] { 0.25f, 0.5f, 0.75f, 1, 1.5f, 1.0f / 3.0f, 2.0f / 3.0f, 0.375f };

    for (int i = 0; i < 5; ++i) { EXPECT_FLOAT_EQ (divBeats (i), div[i]); EXPECT_EQ (barsChoice (i), bars[i]); }
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ (fLfoBeatsFor (i), flfo[i]);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ (ekoBeatsFor (i), eko[i]);

    // Out-of-range indices clamp to the list rather than read past it.
    EXPECT_FLOAT_EQ (divBeats (-1), 0.5f);
    EXPECT_FLOAT_EQ (ekoBeatsFor (99), 0.375f);
    EXPECT_EQ (barsChoice (7), 8);
}
