// What a VST3 host learns from the bundle before it plays a note: the scan, the buses, the
// parameters with their texts, the programs.

#include "BundleFixture.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvanta::vst3test
{
namespace
{

using lv2test::Kind;

TEST (Vst3Identity, TheScanFindsAnInstrumentWithItsVendorAndVersion)
{
    const auto d = description();
    EXPECT_EQ (d.name, "MORVANTA");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_EQ (d.manufacturerName, "Trundelvik AUDIO");
    EXPECT_EQ (d.version, "0.2.0");
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    const auto binary = bundle().getChildFile ("Contents/x86_64-linux/MORVANTA.so");
    EXPECT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
}

TEST (Vst3Identity, StereoOutWithAnOptionalStereoInput)
{
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    ASSERT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    // Without the input (no sidechain routed) it still plays.
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::disabled();
    EXPECT_TRUE (plugin->setBusesLayout (layout));

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 0);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    // The plugin announces its look-ahead with a restart request the host serves on its message
    // thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (plugin->getLatencySamples(), 72) << "1.5 ms of look-ahead";

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    float peak = 0.0f;

    for (int b = 0; b < 40; ++b)
    {
        plugin->processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }

    EXPECT_GT (peak, 0.01f);
    plugin->releaseResources();
}

// The display texts at the ends of each range and at the default: what a host shows on its
// sliders. Menus are held to every choice of the LV2 bundle's table further down.
struct Texts
{
    const char* id;
    const char* atMinimum;
    const char* atDefault;
    const char* atMaximum;
};

const Texts texts[] {
    { "hits", "1", "5", "16" },
    { "fras", "1", "1", "8" },
    { "steps", "2", "8", "16" },
    { "swing", "0 %", "0 %", "100 %" },
    { "gate", "0 %", "83 %", "100 %" },
    { "stammer", "0 %", "0 %", "100 %" },
    { "taltempo", "0.50x", "1.00x", "2.00x" },
    { "root", "C0", "C2", "C5" },
    { "autotune", "0 %", "0 %", "100 %" },
    { "glide", "2 ms", "30 ms", "500 ms" },
    { "vibrato", "0 %", "0 %", "100 %" },
    { "oct", "-2", "0", "+2" },
    { "kormix", "0 %", "60 %", "100 %" },
    { "spread", "0 c", "10 c", "50 c" },
    { "formant", "-12.0 st", "0.0 st", "+12.0 st" },
    { "flfo", "0 %", "0 %", "100 %" },
    { "breath", "0 %", "0 %", "100 %" },
    { "bright", "0 %", "50 %", "100 %" },
    { "sharp", "0 %", "50 %", "100 %" },
    { "bands", "6", "20", "40" },
    { "react", "2 ms", "15 ms", "200 ms" },
    { "bandrytm", "0 %", "0 %", "100 %" },
    { "bandhits", "1", "5", "15" },
    { "sibilans", "0 %", "40 %", "100 %" },
    { "ring", "0 %", "0 %", "100 %" },
    { "ringhz", "10 Hz", "60 Hz", "1.2 kHz" },
    { "crush", "0 %", "0 %", "100 %" },
    { "tonemix", "0 %", "70 %", "100 %" },
    { "korn", "0 %", "0 %", "100 %" },
    { "ekomix", "0 %", "0 %", "100 %" },
    { "ekofb", "0 %", "50 %", "100 %" },
    { "rummix", "0 %", "15 %", "100 %" },
    { "rumsize", "0 %", "60 %", "100 %" },
    { "shimmer", "0 %", "0 %", "100 %" },
    { "plat", "0 %", "0 %", "100 %" },
    { "width", "0 %", "30 %", "100 %" },
    { "drive", "0 %", "0 %", "100 %" },
    { "vol", "-24.0 dB", "0.0 dB", "+12.0 dB" },
    { "bend", "0", "2", "24" },
    { "anslag", "0 %", "0 %", "100 %" },
};

const Texts* textsFor (const char* id)
{
    for (const auto& t : texts)
        if (std::strcmp (t.id, id) == 0)
            return &t;

    return nullptr;
}

TEST (Vst3Identity, EveryParameterWithItsRangeDefaultAndTexts)
{
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    const auto& expected = lv2test::expectedParameters();

    // Then the wrapper's own two: bypass and the program list; nothing else.
    ASSERT_EQ ((size_t) params.size(), expected.size() + 2);
    EXPECT_EQ (params[(int) expected.size()]->getName (64), "Bypass");
    EXPECT_EQ (params[(int) expected.size() + 1]->getName (64), "Program");

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = params[(int) i];
        SCOPED_TRACE (e.id);

        EXPECT_EQ (p->getName (64), juce::String::fromUTF8 (e.label));
        EXPECT_TRUE (p->isAutomatable());
        const auto linearDefault = (e.defaultValue - e.minimum) / (e.maximum - e.minimum);

        if (e.kind == Kind::real)
        {
            EXPECT_FALSE (p->isDiscrete());
            const auto* t = textsFor (e.id);
            ASSERT_NE (t, nullptr) << "no texts in the table";
            EXPECT_EQ (p->getText (0.0f, 64), juce::String::fromUTF8 (t->atMinimum));
            EXPECT_EQ (p->getText (p->getDefaultValue(), 64), juce::String::fromUTF8 (t->atDefault));
            EXPECT_EQ (p->getText (1.0f, 64), juce::String::fromUTF8 (t->atMaximum));
            continue;
        }

        const auto count = (int) std::lround (e.maximum - e.minimum) + 1;
        EXPECT_TRUE (p->isDiscrete());
        EXPECT_EQ (p->getNumSteps(), count);
        EXPECT_NEAR (p->getDefaultValue(), linearDefault, 1e-6);

        if (e.kind == Kind::integer)
        {
            const auto* t = textsFor (e.id);
            ASSERT_NE (t, nullptr) << "no texts in the table";
            EXPECT_EQ (p->getText (0.0f, 64), juce::String::fromUTF8 (t->atMinimum));
            EXPECT_EQ (p->getText (p->getDefaultValue(), 64), juce::String::fromUTF8 (t->atDefault));
            EXPECT_EQ (p->getText (1.0f, 64), juce::String::fromUTF8 (t->atMaximum));
            continue;
        }

        // Menus and the toggle: every entry under its own name, as the LV2 bundle's scale points.
        ASSERT_EQ ((int) e.choices.size(), count);

        for (int c = 0; c < count; ++c)
            EXPECT_EQ (p->getText ((float) c / (float) (count - 1), 64), juce::String::fromUTF8 (e.choices[(size_t) c].c_str()))
                << "entry " << c;
    }
}

TEST (Vst3Identity, TheFactoryPresetsAreThePrograms)
{
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 205);
    EXPECT_EQ (plugin->getProgramName (0), juce::String::fromUTF8 ("ROBOT - Verkm\xc3\xa4staren"));
    EXPECT_EQ (plugin->getProgramName (204), "FRYS - Kosmisk");

    std::set<juce::String> names;

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.insert (plugin->getProgramName (i));

    EXPECT_EQ (names.size(), 205u) << "programs share a name";
    EXPECT_EQ (names.count (""), 0u);
}

} // namespace
} // namespace morvanta::vst3test
