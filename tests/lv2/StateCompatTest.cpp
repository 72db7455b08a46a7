// Saved states as they come back from real sessions: the plugin's own, older versions', and
// damaged ones. A state is either taken whole or changes nothing: the user's sound is never lost
// to a state that cannot be read.

#include "Validation.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <regex>
#include <vector>

namespace morvanta::lv2test
{
namespace
{

std::string stateString (const State& state)
{
    const auto property = state.property (stateStringKey);
    return property ? property->asString() : std::string();
}

std::string xmlOf (const State& state)
{
    const auto block = decodeBlockText (stateString (state));
    return block ? xmlFromBlock (*block).value_or ("") : "";
}

State stateWithString (const std::string& text)
{
    return State::fromLiterals (world(), pluginUri, { { stateStringKey, text, "" } });
}

State stateWithXml (const std::string& xml)
{
    return stateWithString (encodeBlockText (makeXmlBlock (xml)));
}

std::string escaped (const std::string& text)
{
    std::string out;

    for (const char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }

    return out;
}

// The instance's own state with its text replaced, restored the way a host restores it.
void giveText (Instance& instance, const std::string& text)
{
    const auto xml = std::regex_replace (xmlOf (instance.saveState()), std::regex (" text=\"[^\"]*\""),
                                         " text=\"" + escaped (text) + "\"");
    instance.restoreState (stateWithXml (xml));
}

// A sound far from every default: another preset, every parameter at a seeded random legal value
// and a text of its own.
void makeItPersonal (Rig& rig, unsigned seed)
{
    const auto& presets = info().presets;
    rig->restoreState (State::fromPreset (world(), presets[seed % presets.size()].uri));

    std::mt19937 rng (seed);

    for (const auto& p : info().parameters)
    {
        const float lo = p.minimum.value_or (0.0f), hi = p.maximum.value_or (1.0f);
        rig->setParameter (0, p.id, p.scalePoints.empty() ? std::uniform_real_distribution<float> (lo, hi) (rng)
                                                          : p.scalePoints[rng() % p.scalePoints.size()].value);
    }

    // Audible whatever the dice said: the text drives the voice on the host's beat.
    rig->setParameter (0, "play", 0.0f);
    rig->setParameter (0, "input", 0.0f);
    rig->setParameter (0, "vol", 0.0f);
    rig->setParameter (0, "fras", 1.0f);   // the phrase that gets the text
    rig.run (0);
    giveText (*rig, seed % 2 == 0 ? "Hej <du> & \"du\", r\xc3\xb6st 42!" : "robots speak in 7/8 & sing");
}

// Identical input for any number of instances: notes, a rolling transport and a quiet hum.
void feed (Instance& instance, int block, uint32_t frames)
{
    if (block == 0)
    {
        instance.transport().setTempo (111.0);
        instance.transport().start();
    }

    if (block % 24 == 1)
        instance.noteOn (block % (int) frames, 48 + block / 24 % 7, 100);

    if (block % 24 == 19)
        instance.noteOff (3, 48 + block / 24 % 7);

    for (size_t ch = 0; ch < instance.numInputs(); ++ch)
        for (uint32_t i = 0; i < frames; ++i)
            instance.input (ch)[i] = 0.05f * (float) std::sin (0.013 * (block * (int) frames + (int) i));
}

size_t differingSamples (const Instance& a, const Instance& b, uint32_t frames)
{
    size_t n = 0;

    for (size_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < frames; ++i)
            n += a.output (ch)[i] != b.output (ch)[i] ? 1 : 0;

    return n;
}

TEST (StateCompat, SaveRestoreSaveIsByteIdenticalAndSoundsTheSame)
{
    for (const unsigned seed : { 11u, 2024u, 77777u })
    {
        SCOPED_TRACE (seed);
        Rig original;
        makeItPersonal (original, seed);
        const auto saved = original->saveState();

        // Through the Turtle a host writes into its session file, into a new instance.
        Rig restored;
        restored->restoreState (State::fromTurtle (world(), saved.toTurtle()));
        EXPECT_EQ (stateString (restored->saveState()), stateString (saved));

        size_t differing = 0;

        for (int b = 0; b < 400; ++b)
        {
            feed (*original, b, 256);
            feed (*restored, b, 256);
            original.run (256);
            restored.run (256);
            differing += differingSamples (*original, *restored, 256);
        }

        EXPECT_GT (original.signal.peak, 0.01f);
        EXPECT_EQ (differing, 0u) << "the restored instance sounds different";

        // Playing does not change what is saved.
        EXPECT_EQ (stateString (restored->saveState()), stateString (saved));
        expectClean (original);
        expectClean (restored);
    }
}

// What an earlier version may have written: a parameter it did not have yet, one it had and we
// dropped, a value its wider range allowed, and no text at all.
TEST (StateCompat, OlderVersionsLoadWithDefaultsIgnoreUnknownsAndClamp)
{
    Rig fresh;
    const auto firstText = stateXml (*fresh).attribute ("text");
    ASSERT_TRUE (firstText.has_value());

    const auto* ringhz = info().findParameter ("ringhz");
    ASSERT_NE (ringhz, nullptr);

    for (const bool withPreset : { false, true })
    {
        SCOPED_TRACE (withPreset ? "saved with a factory preset" : "saved with a sound of its own");
        Rig reference;
        reference->restoreState (State::fromPreset (world(), info().presets[17].uri));
        reference.run (0);
        const auto presetDoc = stateXml (*reference);

        std::string xml = xmlOf (reference->saveState());
        xml = std::regex_replace (xml, std::regex ("<PARAM id=\"ringhz\" value=\"[^\"]*\"/>"), "");
        xml = std::regex_replace (xml, std::regex ("<PARAM id=\"vol\" value=\"[^\"]*\"/>"),
                                  "<PARAM id=\"vol\" value=\"40\"/><PARAM id=\"wobble\" value=\"0.5\"/>"
                                  "<PARAM id=\"oldmode\" value=\"seven\"/>");
        xml = std::regex_replace (xml, std::regex ("<PARAM id=\"root\" value=\"[^\"]*\"/>"), "<PARAM id=\"root\" value=\"-3\"/>");
        xml = std::regex_replace (xml, std::regex ("<PARAM id=\"spread\" value=\"[^\"]*\"/>"), "<PARAM id=\"spread\" value=\"1e6\"/>");
        xml = std::regex_replace (xml, std::regex (" text=\"[^\"]*\""), "");

        if (! withPreset)
            xml = std::regex_replace (xml, std::regex (" preset=\"[^\"]*\""), " preset=\"-1\"");

        ASSERT_EQ (xml.find ("text="), std::string::npos);
        ASSERT_EQ (xml.find ("\"ringhz\""), std::string::npos);

        Rig rig;
        makeItPersonal (rig, 5); // every value, ringhz included, away from where the state puts it
        rig->restoreState (stateWithXml (xml));
        rig.run (256);
        const auto doc = stateXml (*rig);

        EXPECT_NEAR (doc.param ("ringhz").value_or (-1.0), ringhz->defaultValue.value_or (-1.0f), 1e-3)
            << "a missing parameter takes its default";
        EXPECT_EQ (doc.param ("vol"), 12.0) << "clamped to the top of the range";
        EXPECT_EQ (doc.param ("root"), 24.0) << "clamped to the bottom of the range";
        EXPECT_EQ (doc.param ("spread"), 50.0);
        EXPECT_FALSE (doc.param ("wobble").has_value()) << "an unknown parameter is not adopted";
        EXPECT_EQ (doc.params.size(), presetDoc.params.size());

        for (const char* id : { "scale", "source", "rummix", "formant", "bands" })
            EXPECT_EQ (doc.param (id), presetDoc.param (id)) << id << " was saved and must load as saved";

        // Without a text the voice does not fall silent: it speaks its preset's phrase, or the
        // phrase every instance starts with.
        EXPECT_EQ (doc.attribute ("text"), withPreset ? presetDoc.attribute ("text") : firstText);
        expectClean (rig);
    }
}

// Two instances that hear the same thing and must stay identical, sample for sample, while one
// of them is offered one unreadable state after another. A state that changed anything at all
// (a parameter, the text, the phrase playing, the voices) would set them apart for good.
class Twins
{
public:
    Twins()
    {
        makeItPersonal (victim, 31);
        makeItPersonal (twin, 31);
        before = stateXml (*victim);
    }

    void offer (const std::string& name, const std::string& stateText)
    {
        offer (name, std::vector<StateLiteral> { { stateStringKey, stateText, "" } });
    }

    void offer (const std::string& name, const std::vector<StateLiteral>& properties)
    {
        SCOPED_TRACE (name);
        victim->restoreState (State::fromLiterals (world(), pluginUri, properties));

        for (int b = 0; b < 2; ++b)
        {
            feed (*victim, block, 256);
            feed (*twin, block, 256);
            ++block;
            victim.run (256);
            twin.run (256);

            if (differingSamples (*victim, *twin, 256) != 0 && firstDifference.empty())
                firstDifference = name;
        }

        if (const auto doc = stateXml (*victim); doc.params != before.params || doc.attribute ("text") != before.attribute ("text"))
            changedBy.push_back (name);

        ++offered;
    }

    void expectUntouched()
    {
        EXPECT_GT (offered, 0u);
        EXPECT_GT (victim.signal.peak, 0.01f) << "the twins must be heard for the comparison to mean anything";
        EXPECT_EQ (firstDifference, "") << "the first state after which the twins sounded different";
        EXPECT_TRUE (changedBy.empty()) << changedBy.size() << " states changed the saved document, the first: "
                                        << changedBy.front();
        expectClean (victim);
        expectClean (twin);
    }

    std::string goodText() { return stateString (victim->saveState()); }

private:
    Rig victim, twin;
    StateXml before;
    int block = 0;
    size_t offered = 0;
    std::string firstDifference;
    std::vector<std::string> changedBy;
};

// The string and the properties an LV2 host hands over, damaged around the block they carry.
// Damaged blocks themselves are rows of the validation table (ValidationChecks.cpp), which hands
// them over through this same string.
TEST (StateCompat, DamagedStateStringsChangeNothing)
{
    Twins twins;
    const auto good = twins.goodText();
    std::mt19937 rng (424242);

    // The same route with the intact string does restore, so the damaged ones below reach the plugin.
    {
        Rig control;
        control->restoreState (stateWithString (good));
        control.run (64);
        const auto expected = stateXml (stateWithString (good));
        EXPECT_EQ (stateXml (*control).params, expected.params);
        EXPECT_EQ (stateXml (*control).rootAttributes, expected.rootAttributes);
    }

    twins.offer ("no count prefix", "this is not a saved state");

    // Properties a host may hand over instead of the string.
    const std::string xsdInt = "http://www.w3.org/2001/XMLSchema#int";
    const auto program = pluginUri + ":Program";
    twins.offer ("string of the wrong type", { { stateStringKey, "5", xsdInt } });
    twins.offer ("no properties", std::vector<StateLiteral> {});
    twins.offer ("program below the range", { { program, "-1", xsdInt } });
    twins.offer ("program beyond the range", { { program, "100000", xsdInt } });

    twins.offer ("empty", "");
    twins.offer ("count of an empty block", "1.");

    for (int i = 0; i < 24; ++i)
    {
        const auto cut = (size_t) ((double) good.size() * i / 24.0);
        twins.offer ("text cut to " + std::to_string (cut), good.substr (0, cut));
    }

    twins.offer ("text one short", good.substr (0, good.size() - 1));

    for (int i = 0; i < 24; ++i)
    {
        std::string chars = std::to_string (rng() % 5000) + ".";

        for (size_t k = 0, n = rng() % 4000; k < n; ++k)
            chars += (char) (32 + rng() % 95);

        twins.offer ("random characters", chars);
    }

    twins.expectUntouched();
}

std::vector<uint8_t> flipped (std::vector<uint8_t> bytes, size_t bit)
{
    bytes[bit / 8] = (uint8_t) (bytes[bit / 8] ^ (1u << (bit % 8)));
    return bytes;
}

// Bits flipped in the text form's byte count: every such state is unreadable and changes nothing.
// Flips in the block's own framing are a row of the validation table.
TEST (StateCompat, BitFlipsInTheTextCountChangeNothing)
{
    Twins twins;
    const auto good = twins.goodText();
    const auto dot = good.find ('.');

    for (size_t i = 0; i < dot; ++i)
    {
        for (int bit = 0; bit < 7; ++bit)
        {
            auto text = good;
            text[i] = (char) (text[i] ^ (1 << bit));
            twins.offer ("count character " + std::to_string (i) + " bit " + std::to_string (bit), text);
        }
    }

    twins.expectUntouched();
}

// Bits flipped anywhere in the XML or in the text form may leave a readable state (a digit
// turned into another digit is a different value). The rule then is all or nothing: two
// instances with different sounds either both keep theirs, or both end up with the same state,
// which is what depends on the offered state alone. A state taken in part would leave each with
// some of its own.
TEST (StateCompat, BitFlipsAnywhereAreTakenWholeOrNotAtAll)
{
    Rig donor;
    makeItPersonal (donor, 123);
    const auto goodText = stateString (donor->saveState());
    const auto block = decodeBlockText (goodText).value();

    Rig x, y;
    makeItPersonal (x, 8);
    makeItPersonal (y, 9);
    const auto xSaved = x->saveState(), ySaved = y->saveState();
    const auto xBefore = stateXml (xSaved), yBefore = stateXml (ySaved);

    std::mt19937 rng (31337);
    int taken = 0, refused = 0;

    for (int i = 0; i < 300; ++i)
    {
        std::string offered, name;

        if (i % 3 == 0)
        {
            // A host stores the text in a Turtle literal: only flips that leave it printable.
            auto text = goodText;
            const auto at = rng() % text.size();

            do
                text[at] = (char) (goodText[at] ^ (1 << (rng() % 7)));
            while (text[at] < 32 || text[at] > 126);

            offered = text;
            name = "text character " + std::to_string (at);
        }
        else
        {
            const auto bit = 64 + rng() % ((block.size() - 1) * 8 - 64); // inside the XML
            offered = encodeBlockText (flipped (block, bit));
            name = "XML bit " + std::to_string (bit);
        }

        SCOPED_TRACE (name);
        x->restoreState (stateWithString (offered));
        y->restoreState (stateWithString (offered));
        x.run (64);
        y.run (64);

        const auto xDoc = stateXml (*x), yDoc = stateXml (*y);
        const auto same = [] (const StateXml& a, const StateXml& b)
        {
            return a.params == b.params && a.rootAttributes == b.rootAttributes;
        };

        if (same (xDoc, xBefore) && same (yDoc, yBefore))
        {
            ++refused;
        }
        else
        {
            ++taken;
            EXPECT_TRUE (same (xDoc, yDoc)) << "taken in part: the result still depends on what was there before";
            x->restoreState (xSaved);
            y->restoreState (ySaved);
        }
    }

    std::cout << "[ measured ] 300 bit flips: " << taken << " still readable and taken whole, " << refused
              << " refused\n";
    EXPECT_GT (taken, 0);
    EXPECT_GT (refused, 0);
    expectClean (x);
    expectClean (y);
}

} // namespace
} // namespace morvanta::lv2test
