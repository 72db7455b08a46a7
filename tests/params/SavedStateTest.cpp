#include "../support/ProcessorHarness.h"

#include "params/Presets.h"
#include "text/PhraseParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>

using namespace morvanta;

namespace
{

juce::MemoryBlock stateOf (MorvantaProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

float valueOf (MorvantaProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

void set (MorvantaProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

int presetIndex (const char* name)
{
    const auto& presets = factoryPresets();

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == juce::String::fromUTF8 (name))
            return (int) i;

    return -1;
}

} // namespace

TEST (SavedState, BlockLayout)
{
    MorvantaProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MORVANTA"));
    EXPECT_EQ (xml->getStringAttribute ("group"), "ROBOT");
    EXPECT_EQ (xml->getIntAttribute ("preset", -99), 0);
    EXPECT_EQ (xml->getStringAttribute ("text"), "MORVANTA - MORVANTA");
    EXPECT_EQ (xml->getNumChildElements(), kNumParams);

    // The framework orders the children by identifier; what matters is that each is there once.
    std::set<juce::String> ids;

    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        ids.insert (child->getStringAttribute ("id"));
    }

    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (ids.count (paramDefs()[i].id), 1u) << paramDefs()[i].id;

    // Values are stored in their own units: the first preset's root note and trimmed volume.
    EXPECT_EQ (xml->getChildByAttribute ("id", "root")->getDoubleAttribute ("value"), 45.0);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "vol")->getDoubleAttribute ("value"), -1.7, 1e-5);

    // Saving leaves the live tree alone, so saving twice gives the same bytes.
    EXPECT_FALSE (p.apvts.state.hasProperty ("preset"));
    EXPECT_FALSE (p.apvts.state.hasProperty ("text"));
    EXPECT_EQ (stateOf (p), block);
}

TEST (SavedState, RestoreIntoAnotherInstance)
{
    MorvantaProcessor a;
    a.loadPreset (presetIndex ("Kraftverk"));
    set (a, "react", 120.0f);
    set (a, "kor", 1.0f);
    set (a, "frys", 1.0f);
    a.currentPreset = -1;   // as after a dice roll

    MorvantaProcessor b;
    const int parsesBefore = b.parseCount.load();
    b.setStateInformation (stateOf (a).getData(), (int) stateOf (a).getSize());

    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (valueOf (a, paramDefs()[i].id), valueOf (b, paramDefs()[i].id)) << paramDefs()[i].id;

    EXPECT_EQ (b.getText(), "KRAFTVERK - KRAFTVERK");
    EXPECT_EQ (b.currentPreset.load(), -1);
    EXPECT_EQ (b.currentGroup(), "VOCODER");
    EXPECT_EQ (b.parseCount.load(), parsesBefore + 1);
    EXPECT_EQ (stateOf (a), stateOf (b));
}

TEST (SavedState, DamagedBlocksChangeNothing)
{
    MorvantaProcessor source;
    set (source, "root", 70.0f);
    const auto good = stateOf (source);

    MorvantaProcessor p;
    set (p, "swing", 0.3f);
    const auto before = stateOf (p);
    const int parses = p.parseCount.load();

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();                                                   // empty
    bad.emplace_back (good.getData(), 8);                                 // header only
    bad.emplace_back (good.getData(), good.getSize() / 2);                // truncated
    bad.emplace_back (good.getData(), good.getSize() - 1);                // terminator lost

    {
        auto wrongLength = good;
        static_cast<juce::uint32*> (wrongLength.getData())[1] += 5;
        bad.push_back (wrongLength);
    }
    {
        auto wrongMagic = good;
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        bad.push_back (wrongMagic);
    }
    {
        // Well framed, but JUCE's parser would never return from it.
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MORVANTA text=\"x\"><?pi?>text</MORVANTA>";
        juce::MemoryBlock framed;
        juce::MemoryOutputStream out (framed, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.size());
        out.write (xml.data(), xml.size());
        out.writeByte (0);
        out.flush();
        bad.push_back (framed);
    }

    std::mt19937 rng (1234);

    for (int n : { 1, 9, 64, 4096 })
    {
        juce::MemoryBlock noise ((size_t) n);

        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char) (rng() & 0xff);

        bad.push_back (noise);
    }

    bad.push_back (blockFromXml ("<OTHER><PARAM id=\"root\" value=\"70\"/></OTHER>"));
    bad.push_back (blockFromXml ("<MORVANTA text=\"x\"><PARAM id=\"root\" value=\"abc\"/></MORVANTA>"));
    bad.push_back (blockFromXml ("<MORVANTA text=\"x\"><PARAM id=\"root\" value=\"nan\"/></MORVANTA>"));
    bad.push_back (blockFromXml ("<MORVANTA text=\"x\"><PARAM id=\"root\" value=\"1e99999999999\"/></MORVANTA>"));

    for (size_t i = 0; i < bad.size(); ++i)
    {
        p.setStateInformation (bad[i].getData(), (int) bad[i].getSize());
        EXPECT_EQ (stateOf (p), before) << "block " << i;
    }

    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (p), before);
    EXPECT_EQ (p.parseCount.load(), parses);

    // The good block still restores afterwards.
    p.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_EQ (valueOf (p, "root"), 70.0f);
}

TEST (SavedState, ForeignOrPartialContentIsClampedAndDefaulted)
{
    MorvantaProcessor p;
    const auto block = blockFromXml ("<MORVANTA preset=\"999\" text=\"hej\">"
                                     "<PARAM id=\"root\" value=\"300\"/><PARAM id=\"future\" value=\"1\"/></MORVANTA>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (valueOf (p, "root"), 84.0f);                        // clamped to range
    EXPECT_EQ (valueOf (p, "autotune"), 0.0f);                     // absent: the table default
    EXPECT_EQ (p.currentPreset.load(), -1);                        // not a preset of this list
    EXPECT_EQ (p.currentGroup(), "ROBOT");                         // no group saved
    EXPECT_EQ (p.getText(), "hej");
}

// A project saved before BÖJ and ANSLAG existed: they come back at their defaults (two semitones
// of bend, velocity without effect) whatever the instance held, and everything else as saved.
TEST (SavedState, StateFromBeforeTheKeyboardParametersRestoresTheirDefaults)
{
    MorvantaProcessor old;
    old.loadPreset (presetIndex ("Kraftverk"));
    set (old, "react", 120.0f);
    auto xml = xmlOf (stateOf (old));
    ASSERT_NE (xml, nullptr);

    for (const char* id : { "bend", "anslag" })
    {
        auto* row = xml->getChildByAttribute ("id", id);
        ASSERT_NE (row, nullptr) << id;
        xml->removeChildElement (row, true);
    }

    MorvantaProcessor p;
    set (p, "bend", 7.0f);
    set (p, "anslag", 0.8f);
    const auto block = blockFromXml (xml->toString());
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (valueOf (p, "bend"), 2.0f);
    EXPECT_EQ (valueOf (p, "anslag"), 0.0f);

    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (valueOf (p, paramDefs()[i].id), valueOf (old, paramDefs()[i].id)) << paramDefs()[i].id;
}

// A broken automation lane can send a value that is not a number; the framework would store it,
// and a state holding it could never be read back. Every kind of parameter keeps its value.
TEST (SavedState, NotANumberFromTheHostChangesNothing)
{
    MorvantaProcessor p;
    set (p, "swing", 0.3f);
    const auto before = stateOf (p);

    for (const char* id : { "swing", "root", "play", "frys" })   // float, whole number, choice, toggle
        p.apvts.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    EXPECT_EQ (valueOf (p, "swing"), 0.3f);
    EXPECT_EQ (stateOf (p), before);

    // What it saves restores.
    MorvantaProcessor q;
    q.setStateInformation (before.getData(), (int) before.getSize());
    EXPECT_EQ (valueOf (q, "swing"), 0.3f);
}

TEST (UndoStack, KeepsThirtyNewestSnapshots)
{
    MorvantaProcessor p;
    const int start = p.undoDepth();   // the constructor's preset load recorded one

    for (int i = 0; i < 31; ++i)
    {
        set (p, "hits", (float) (1 + i % 16));
        p.pushUndo();
    }

    EXPECT_EQ (start, 1);
    EXPECT_EQ (p.undoDepth(), 30);
}

TEST (UndoStack, UndoRestoresTheSnapshotBeforeAPresetLoad)
{
    MorvantaProcessor p;
    set (p, "swing", 0.4f);
    const auto before = stateOf (p);

    p.loadPreset (presetIndex ("Knivskarp"));
    EXPECT_NE (stateOf (p), before);

    EXPECT_TRUE (p.undo());
    EXPECT_EQ (stateOf (p), before);

    while (p.canUndo())
        p.undo();

    EXPECT_FALSE (p.undo());
}

TEST (Presets, LoadSetsValuesTrimTextAndGroup)
{
    MorvantaProcessor p;
    p.loadPreset (presetIndex ("Gr\xc3\xa4vskopa"));
    EXPECT_EQ (valueOf (p, "oct"), -1.0f);
    EXPECT_EQ (valueOf (p, "formant"), -8.0f);
    EXPECT_EQ (p.currentGroup(), "MONSTER");
    EXPECT_EQ (p.apvts.state.getProperty ("group").toString(), "MONSTER");

    p.loadPreset (presetIndex ("Knivskarp"));
    EXPECT_NEAR (valueOf (p, "vol"), 1.4f, 1e-5f);
    EXPECT_EQ (valueOf (p, "oct"), 0.0f);         // back to the default
    EXPECT_EQ (valueOf (p, "formant"), 0.0f);
    EXPECT_EQ (p.getText(), juce::String::fromUTF8 ("jag h\xc3\xb6r dig inte"));

    p.loadPreset (presetIndex ("303 Pratar"));
    EXPECT_NEAR (valueOf (p, "vol"), -11.6f, 1e-5f);
    EXPECT_EQ (valueOf (p, "scale"), 2.0f);
    EXPECT_EQ (valueOf (p, "hits"), 5.0f);

    // The preset's language is set before its text is parsed: English, then Swedish again, both
    // with the dictionary that every preset reads with.
    const auto parsedAs = [] (const juce::String& text, bool english)
    {
        auto phrase = std::make_unique<Phrase>();
        parsePhrase (text, english, Pronunciation::dictionary, *phrase, nullptr);
        return phrase;
    };

    p.loadPreset (presetIndex ("C64 Rave"));
    EXPECT_EQ (valueOf (p, "lang"), 1.0f);
    const auto english = parsedAs (p.getText(), true), swedish = parsedAs (p.getText(), false);
    ASSERT_NE (std::memcmp (english.get(), swedish.get(), sizeof (Phrase)), 0);
    EXPECT_EQ (std::memcmp (&p.getScratchPhrase(), english.get(), sizeof (Phrase)), 0);

    p.loadPreset (presetIndex ("Verkm\xc3\xa4staren"));
    EXPECT_EQ (std::memcmp (&p.getScratchPhrase(), parsedAs (p.getText(), false).get(), sizeof (Phrase)), 0);
}

TEST (Presets, OutOfRangeLoadChangesNothing)
{
    MorvantaProcessor p;
    const auto before = stateOf (p);
    const int depth = p.undoDepth();

    p.loadPreset (-1);
    p.loadPreset ((int) factoryPresets().size());

    EXPECT_EQ (stateOf (p), before);
    EXPECT_EQ (p.undoDepth(), depth);
}

TEST (Presets, LoadAsksTheAudioThreadForAReset)
{
    MorvantaProcessor p;
    BlockRunner run (p);
    run.run (64);
    const int parses = p.parseCount.load();

    p.loadPreset (1);
    EXPECT_EQ (p.parseCount.load(), parses + 1);
    EXPECT_TRUE (p.isPhrasePending());
    run.run (64);
    EXPECT_FALSE (p.isPhrasePending());
}

TEST (Presets, GroupsAndDescriptions)
{
    EXPECT_EQ (presetGroups().size(), 12);
    EXPECT_EQ (presetGroups()[4], juce::String::fromUTF8 ("K\xc3\x96R"));
    EXPECT_EQ (groupInfo ("ROBOT"), juce::String::fromUTF8 ("Raka, kalla maskinr\xc3\xb6ster"));
    EXPECT_EQ (groupInfo ("FRYS"), juce::String::fromUTF8 ("L\xc3\xa5nga ord, korn och ytor"));
    EXPECT_EQ (groupInfo ("robot"), "");
    EXPECT_EQ (groupInfo ("NOPE"), "");

    // Every preset's values lie in range and name no parameter twice.
    for (const auto& preset : factoryPresets())
    {
        std::set<int> seen;
        EXPECT_GE (preset.values.size(), 8u) << preset.name;
        EXPECT_LE (preset.values.size(), 20u) << preset.name;
        EXPECT_TRUE (presetGroups().contains (preset.group)) << preset.name;

        for (const auto& [param, value] : preset.values)
        {
            const auto& def = paramDef (param);
            EXPECT_TRUE (seen.insert ((int) param).second) << preset.name << " " << def.id;
            EXPECT_GE (value, def.minValue) << preset.name << " " << def.id;
            EXPECT_LE (value, def.maxValue) << preset.name << " " << def.id;
            EXPECT_NE (param, P::frys);
            EXPECT_NE (param, P::input);
            EXPECT_NE (param, P::vol);
        }
    }
}
