// One saved state for both formats: what the VST3 build saves restores in the LV2 build and the
// reverse, parameters, text and preset alike, and both then play the same samples.

#include "BundleFixture.h"
#include "Scenario.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

namespace morvanta::vst3test
{
namespace
{

std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        ADD_FAILURE() << "the state block holds no XML document";

    return xml;
}

// The block with the phrase replaced, as a user typing in the editor would leave it.
juce::MemoryBlock withText (const juce::MemoryBlock& block, const juce::String& text)
{
    auto xml = documentOf (block);

    if (xml == nullptr)
        return block;

    EXPECT_TRUE (xml->hasAttribute ("text")) << xml->toString();
    xml->setAttribute ("text", text);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    return changed;
}

void expectSameDocument (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto x = documentOf (a), y = documentOf (b);
    ASSERT_TRUE (x != nullptr && y != nullptr);
    EXPECT_TRUE (x->isEquivalentTo (y.get(), false)) << x->toString() << "\n---\n" << y->toString();
}

const juce::String phrase = juce::String::fromUTF8 ("h\xc3\xa4r kommer tr\xc3\xa5" "den");

TEST (Vst3State, SavedByVst3RestoresInLv2)
{
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->setCurrentProgram (17);
    parameterNamed (*plugin, "VOLYM")->setValue (0.25f);
    parameterNamed (*plugin, "SKALA")->setValue (4.0f / 6.0f);
    restorePluginBlock (*plugin, withText (pluginBlock (*plugin), phrase));
    const auto saved = pluginBlock (*plugin);

    auto lv2 = lv2test::newInstance();
    lv2->restoreState (lv2StateWith (saved));
    const auto resaved = lv2Block (*lv2);
    expectSameDocument (saved, resaved);

    const auto xml = documentOf (resaved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("text"), phrase);

    const auto scenario = standardScenario (48000.0, 256);
    const auto a = renderVst3 (scenario, &saved), b = renderLv2 (scenario, &saved);
    EXPECT_EQ (firstDifference (a, b), -1);
}

TEST (Vst3State, SavedByLv2RestoresInVst3)
{
    auto lv2 = lv2test::newInstance();
    lv2->restoreState (lv2host::State::fromPreset (lv2test::world(), lv2test::info().presets[40].uri));
    lv2->setParameter (0, "rummix", 0.8f);
    lv2->setParameter (0, "melody", 3.0f);
    lv2->run (64);
    const auto saved = withText (lv2Block (*lv2), phrase);

    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto before = parameterValues (*plugin);
    restorePluginBlock (*plugin, saved);
    expectSameDocument (saved, pluginBlock (*plugin));
    EXPECT_NE (parameterValues (*plugin), before) << "the host's view of the parameters kept the old values";
    EXPECT_NEAR (parameterNamed (*plugin, "RUM")->getValue(), 0.8f, 1e-6f);

    const auto scenario = standardScenario (44100.0, 128);
    const auto a = renderLv2 (scenario, &saved), b = renderVst3 (scenario, &saved);
    EXPECT_EQ (firstDifference (a, b), -1);
}

TEST (Vst3State, EightPhrasesAndTheSelectionCrossBothFormats)
{
    // What XML and the state's text encoding could trip over, in every phrase but the empty one.
    const juce::String texts[] {
        juce::String::fromUTF8 ("vers <ett> & \"tv\xc3\xa5\" 'tre'"), juce::String::fromUTF8 ("refr\xc3\xa4ng ]]> </MORVANTA>"),
        "", juce::String::fromUTF8 ("\xc3\xa5\xc3\xa4\xc3\xb6 \xc3\x85\xc3\x84\xc3\x96 \xe2\x82\xac \xf0\x9f\x8e\xa4"),
        "&amp; &#x41; <!-- -->", "tab\there\nnewline", juce::String::fromUTF8 ("caf\xc3\xa9 \xc3\xbc" "ber"), "sista",
    };

    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    auto xml = documentOf (pluginBlock (*plugin));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("text", texts[0]);

    for (int i = 1; i < 8; ++i)
        if (texts[i].isNotEmpty())
            xml->setAttribute ("text" + juce::String (i + 1), texts[i]);

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "fras")
            param->setAttribute ("value", "4.0");

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    restorePluginBlock (*plugin, block);
    const auto fromVst3 = pluginBlock (*plugin);
    expectSameDocument (block, fromVst3);
    EXPECT_NEAR (parameterNamed (*plugin, "FRAS")->getValue(), 3.0f / 7.0f, 1e-6f);

    auto lv2 = lv2test::newInstance();
    lv2->restoreState (lv2StateWith (fromVst3));
    const auto fromLv2 = lv2Block (*lv2);
    expectSameDocument (block, fromLv2);

    const auto saved = documentOf (fromLv2);
    ASSERT_NE (saved, nullptr);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (saved->getStringAttribute (i == 0 ? juce::String ("text") : "text" + juce::String (i + 1)), texts[i]) << i;

    // Phrase 4 plays, the same in both.
    const auto scenario = standardScenario (48000.0, 256);
    const auto a = renderVst3 (scenario, &block), b = renderLv2 (scenario, &block);
    EXPECT_EQ (firstDifference (a, b), -1);
}

} // namespace
} // namespace morvanta::vst3test
