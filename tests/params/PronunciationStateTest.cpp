// UTTAL in the processor: new instances and presets read with the dictionary, projects saved before
// the parameter existed keep the rules, undo brings it back, and a change reparses like a language
// change does.
#include "../support/ProcessorHarness.h"

#include "params/Presets.h"
#include "text/PhraseParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace morvanta;

namespace
{

float valueOf (MorvantaProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

void set (MorvantaProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::MemoryBlock stateOf (MorvantaProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

bool parsedAs (MorvantaProcessor& p, bool english, Pronunciation pronunciation)
{
    auto phrase = std::make_unique<Phrase>();
    parsePhrase (p.getText(), english, pronunciation, *phrase, nullptr);
    return std::memcmp (phrase.get(), &p.getScratchPhrase(), sizeof (Phrase)) == 0;
}

// Words the English rules and the dictionary say differently.
const char* const kEnglishText = "you give me one night, people";

} // namespace

TEST (Pronunciation, NewInstancesAndPresetsUseTheDictionary)
{
    MorvantaProcessor p;
    EXPECT_EQ (valueOf (p, "uttal"), 1.0f);
    EXPECT_TRUE (parsedAs (p, false, Pronunciation::dictionary));

    set (p, "uttal", 0.0f);
    set (p, "lang", 1.0f);

    for (const int index : { 0, 1, (int) factoryPresets().size() - 1 })
    {
        set (p, "uttal", 0.0f);
        p.loadPreset (index);
        EXPECT_EQ (valueOf (p, "uttal"), 1.0f) << index;
        EXPECT_TRUE (parsedAs (p, valueOf (p, "lang") > 0.5f, Pronunciation::dictionary)) << index;
    }
}

// A state written before UTTAL existed has no PARAM for it: it restores the rules and the very
// phrase the rules make, while a state that has it keeps what it says.
TEST (Pronunciation, StatesSavedBeforeItExistedRestoreTheRules)
{
    MorvantaProcessor source;
    set (source, "lang", 1.0f);
    source.setText (kEnglishText, false);
    const auto current = stateOf (source);

    auto xml = juce::AudioProcessor::getXmlFromBinary (current.getData(), (int) current.getSize());
    ASSERT_NE (xml, nullptr);
    auto* uttal = xml->getChildByAttribute ("id", "uttal");
    ASSERT_NE (uttal, nullptr);
    xml->removeChildElement (uttal, true);
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);

    MorvantaProcessor restored;
    restored.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (valueOf (restored, "uttal"), 0.0f);
    EXPECT_EQ (restored.getText(), kEnglishText);
    EXPECT_TRUE (parsedAs (restored, true, Pronunciation::rules));
    EXPECT_FALSE (parsedAs (restored, true, Pronunciation::dictionary));

    // ...and it sounds like an instance set to the rules by hand.
    MorvantaProcessor byHand;
    set (byHand, "lang", 1.0f);
    set (byHand, "uttal", 0.0f);
    byHand.setText (kEnglishText, false);

    for (auto* p : { &restored, &byHand })
    {
        set (*p, "play", 1.0f);   // Fras: a held key speaks the phrase
        set (*p, "root", 57.0f);
    }

    BlockRunner a (restored), b (byHand);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    double difference = 0.0, energy = 0.0;

    for (int block = 0; block < 200; ++block)
    {
        if (block == 2)
        {
            a.midi.addEvents (note, 0, -1, 0);
            b.midi.addEvents (note, 0, -1, 0);
        }

        a.run (256);
        b.run (256);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const float x = a.buffer.getSample (ch, i), y = b.buffer.getSample (ch, i);
                difference += std::abs (x - y);
                energy += std::abs (x);
            }
    }

    EXPECT_GT (energy, 1.0);
    EXPECT_EQ (difference, 0.0);

    // Saved with the parameter, either choice comes back.
    for (const float choice : { 0.0f, 1.0f })
    {
        set (source, "uttal", choice);
        MorvantaProcessor q;
        q.setStateInformation (stateOf (source).getData(), (int) stateOf (source).getSize());
        EXPECT_EQ (valueOf (q, "uttal"), choice);
    }
}

TEST (Pronunciation, UndoBringsItBack)
{
    MorvantaProcessor p;
    set (p, "lang", 1.0f);
    set (p, "uttal", 0.0f);
    p.setText (kEnglishText, true);
    ASSERT_TRUE (parsedAs (p, true, Pronunciation::rules));

    p.loadPreset (3);                 // records the state above, then reads with the dictionary
    ASSERT_EQ (valueOf (p, "uttal"), 1.0f);

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (valueOf (p, "uttal"), 0.0f);
    EXPECT_EQ (p.getText(), kEnglishText);
    EXPECT_TRUE (parsedAs (p, true, Pronunciation::rules));
}

TEST (Pronunciation, ChangeParsesAtTheNextSetText)
{
    MorvantaProcessor p;
    set (p, "lang", 1.0f);
    p.setText (kEnglishText, false);
    ASSERT_TRUE (parsedAs (p, true, Pronunciation::dictionary));
    const int parses = p.parseCount.load();
    const int undos = p.undoDepth();

    set (p, "uttal", 0.0f);
    EXPECT_EQ (p.parseCount.load(), parses);     // the switch alone does not parse

    p.setText (kEnglishText, false);             // the editor's idle tick
    EXPECT_EQ (p.parseCount.load(), parses + 1);
    EXPECT_TRUE (parsedAs (p, true, Pronunciation::rules));

    p.setText (kEnglishText, false);
    EXPECT_EQ (p.parseCount.load(), parses + 1);
    EXPECT_EQ (p.undoDepth(), undos);
}
