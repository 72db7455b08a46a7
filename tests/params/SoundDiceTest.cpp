#include "../support/ProcessorHarness.h"

#include "params/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace morvanta;

namespace
{

// The parameters of each editor panel that carries a section dice, by section number.
const std::set<P>& sectionParams (int section)
{
    static const std::set<P> sections[] {
        {},
        { P::rytm, P::div, P::bars, P::hits, P::steps, P::swing, P::gate, P::stammer, P::taltempo },
        { P::melody, P::scale, P::kor, P::root, P::autotune, P::glide, P::vibrato, P::kormix, P::spread },
        { P::input, P::route, P::source, P::formant, P::flfo, P::flfodiv, P::breath, P::bright, P::sharp },
        { P::bands, P::react, P::sibilans, P::bandrytm, P::bandhits },
        { P::tone, P::ekodiv, P::ring, P::ringhz, P::crush, P::tonemix, P::korn, P::drive, P::width, P::ekomix,
          P::ekofb, P::rummix, P::rumsize, P::shimmer, P::plat },
    };
    return sections[section];
}

std::vector<float> valuesOf (MorvantaProcessor& p)
{
    std::vector<float> values;

    for (int i = 0; i < kNumParams; ++i)
        values.push_back (p.apvts.getRawParameterValue (paramDefs()[i].id)->load());

    return values;
}

void expectInRange (const std::vector<float>& values, const char* what)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        EXPECT_GE (values[(size_t) i], paramDefs()[i].minValue) << what << " " << paramDefs()[i].id;
        EXPECT_LE (values[(size_t) i], paramDefs()[i].maxValue) << what << " " << paramDefs()[i].id;
    }
}

juce::MemoryBlock stateOf (MorvantaProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A preset's values as loadPreset applies them, trim included.
std::vector<float> presetValues (int index)
{
    std::vector<float> values;

    for (int i = 0; i < kNumParams; ++i)
        values.push_back (paramDefs()[i].defaultValue);

    for (const auto& [param, v] : factoryPresets()[(size_t) index].values)
        values[(size_t) param] = v;

    const auto& vol = paramDef (P::vol);
    values[(size_t) P::vol] = juce::jlimit (vol.minValue, vol.maxValue, values[(size_t) P::vol] + presetTrims()[(size_t) index]);
    return values;
}

std::vector<int> membersOf (const juce::String& group)
{
    std::vector<int> members;

    for (int i = 0; i < (int) factoryPresets().size(); ++i)
        if (factoryPresets()[(size_t) i].group == group)
            members.push_back (i);

    return members;
}

// Renders with the host playing at 120 BPM and returns the output peak.
float renderPeak (MorvantaProcessor& p, double seconds)
{
    ScriptedPlayHead head;
    p.setPlayHead (&head);
    BlockRunner runner (p, 48000.0, 512);
    float peak = 0.0f;
    double beat = 0.0;

    for (int done = 0; done < (int) (seconds * 48000.0); done += 512)
    {
        head.reportOnce (120.0, beat, true);
        runner.run (512);
        beat += 512.0 / 48000.0 * 2.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float v = runner.buffer.getSample (ch, i);
                peak = std::isfinite (v) ? std::max (peak, std::abs (v)) : 1e9f;
            }
    }

    p.setPlayHead (nullptr);
    return peak;
}

} // namespace

TEST (SoundDice, SectionRollChangesOnlyItsPanelWithinRange)
{
    for (int section = MorvantaProcessor::kRhythmDice; section <= MorvantaProcessor::kEffectDice; ++section)
    {
        MorvantaProcessor p;
        p.seedRandom (1000 + section);
        const auto& mine = sectionParams (section);
        std::set<P> changed;

        for (int roll = 0; roll < 25; ++roll)
        {
            const auto before = valuesOf (p);
            const int depth = p.undoDepth();
            const int count = p.diceCount.load();
            const auto group = p.currentGroup();

            p.dice (section);
            const auto after = valuesOf (p);

            for (int i = 0; i < kNumParams; ++i)
            {
                if (mine.count ((P) i) == 0)
                    EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << "section " << section << " " << paramDefs()[i].id;
                else if (after[(size_t) i] != before[(size_t) i])
                    changed.insert ((P) i);
            }

            expectInRange (after, "section roll");
            EXPECT_EQ (p.undoDepth(), std::min (30, depth + 1));
            EXPECT_EQ (p.currentPreset.load(), -1);
            EXPECT_NE (p.diceCount.load(), count);
            EXPECT_EQ (p.currentGroup(), group);
        }

        // Every panel parameter the dice owns moves at some point; `input` is deliberately kept.
        for (const P param : mine)
            if (param != P::input)
                EXPECT_EQ (changed.count (param), 1u) << "section " << section << " never moved " << paramDefs()[(int) param].id;
    }
}

TEST (SoundDice, UndoRestoresTheStateBeforeTheRoll)
{
    for (int section : { 0, 1, 2, 3, 4, 5 })
    {
        MorvantaProcessor p;
        p.seedRandom (7 + section);
        p.dice (MorvantaProcessor::kEffectDice);   // an earlier roll, so undo must step back just one
        const auto before = stateOf (p);
        const int depth = p.undoDepth();

        p.dice (section);
        EXPECT_NE (stateOf (p), before) << section;

        ASSERT_TRUE (p.undo());
        EXPECT_EQ (stateOf (p), before) << section;
        EXPECT_EQ (p.undoDepth(), depth);
        EXPECT_EQ (p.currentPreset.load(), -1);
    }

    MorvantaProcessor p;
    p.dice (MorvantaProcessor::kPitchDice);
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.currentPreset.load(), 0);
    EXPECT_EQ (p.currentGroup(), "ROBOT");
}

TEST (SoundDice, UnknownSectionsDoNothing)
{
    MorvantaProcessor p;
    const auto before = stateOf (p);

    for (int section : { -1, 6, 99 })
        p.dice (section);

    EXPECT_EQ (stateOf (p), before);
    EXPECT_EQ (p.diceCount.load(), 0);
    EXPECT_EQ (p.undoDepth(), 1);   // the constructor's preset load
}

// Continuous values land between the group's extremes, choices are one of the group's, the
// group's shared values hold and the modes stay as they were.
TEST (SoundDice, GroupDiceKeepsTheGroupsCharacter)
{
    for (const auto& group : presetGroups())
    {
        const auto members = membersOf (group);

        if (members.empty())
            continue;

        std::vector<std::vector<float>> sources;

        for (int index : members)
            sources.push_back (presetValues (index));

        MorvantaProcessor p;
        p.seedRandom (31 + members.front());
        p.loadPreset (members.front());
        const auto modes = valuesOf (p);

        for (int roll = 0; roll < 8; ++roll)
        {
            p.dice (MorvantaProcessor::kMixDice);
            const auto after = valuesOf (p);
            expectInRange (after, "group roll");
            EXPECT_EQ (p.currentPreset.load(), -1);
            EXPECT_EQ (p.currentGroup(), group);

            for (int i = 0; i < kNumParams; ++i)
            {
                const auto param = (P) i;
                const auto& def = paramDefs()[i];
                const float v = after[(size_t) i];

                if (param == P::lang || param == P::play || param == P::input || param == P::frys)
                {
                    EXPECT_EQ (v, modes[(size_t) i]) << group << " " << def.id;
                    continue;
                }

                float lo = sources[0][(size_t) i], hi = lo;
                bool isOneOf = false;

                for (const auto& s : sources)
                {
                    lo = std::min (lo, s[(size_t) i]);
                    hi = std::max (hi, s[(size_t) i]);
                    isOneOf = isOneOf || std::abs (s[(size_t) i] - v) < 1e-4f;
                }

                const float slack = 1e-4f * std::max (1.0f, std::abs (def.maxValue - def.minValue));
                EXPECT_GE (v, lo - slack) << group << " " << def.id;
                EXPECT_LE (v, hi + slack) << group << " " << def.id;

                if (def.kind == ParamKind::Choice || def.kind == ParamKind::Toggle)
                    EXPECT_TRUE (isOneOf) << group << " " << def.id << " " << v;
            }
        }
    }
}

TEST (SoundDice, GroupDiceBlendsTwoDifferentPresetsWhenTheGroupHasThem)
{
    for (const auto& group : presetGroups())
    {
        const auto members = membersOf (group);

        if (members.size() < 2)
            continue;

        MorvantaProcessor p;
        p.seedRandom (5);
        p.loadPreset (members.front());
        bool leftThePreset = false;

        for (int roll = 0; roll < 6 && ! leftThePreset; ++roll)
        {
            p.dice (MorvantaProcessor::kMixDice);
            const auto after = valuesOf (p);

            for (int index : members)
                leftThePreset = leftThePreset || after != presetValues (index);
        }

        EXPECT_TRUE (leftThePreset) << group;
    }
}

// Rolls must stay usable: heard over a second of playing, neither silent nor past the limiter.
TEST (SoundDice, RollsRenderAudibleButBounded)
{
    for (int section = MorvantaProcessor::kMixDice; section <= MorvantaProcessor::kEffectDice; ++section)
        for (juce::int64 seed : { 11, 12, 13 })
        {
            MorvantaProcessor p;
            p.seedRandom (seed);

            // The vocoder dice is only heard on the vocoder path.
            if (section == MorvantaProcessor::kVocoderDice)
                p.loadPreset (membersOf ("VOCODER").front());

            // Section dice roll twice so they also start from an already rolled sound.
            p.dice (section);

            if (section != MorvantaProcessor::kMixDice)
                p.dice (section);

            const float peak = renderPeak (p, 1.0);
            EXPECT_GT (peak, 0.01f) << "section " << section << " seed " << seed;
            EXPECT_LE (peak, 0.98f) << "section " << section << " seed " << seed;
        }
}

TEST (SoundDice, GroupRollsOfEveryGroupRenderAudibleButBounded)
{
    for (const auto& group : presetGroups())
    {
        const auto members = membersOf (group);

        if (members.empty())
            continue;

        // Key-mode presets are silent without held keys; start from one that plays with the host.
        int start = members.front();

        for (int index : members)
            if (presetValues (index)[(size_t) P::play] < 1.5f)
            {
                start = index;
                break;
            }

        MorvantaProcessor p;
        p.seedRandom (99);
        p.loadPreset (start);
        p.dice (MorvantaProcessor::kMixDice);

        const float peak = renderPeak (p, 1.0);
        EXPECT_GT (peak, 0.01f) << group;
        EXPECT_LE (peak, 0.98f) << group;
    }
}

// Five hundred seeded rolls of every kind, each from the sound the last one left: values stay in
// range and every roll still plays finite, audible and bounded.
TEST (SoundDice, FiveHundredSeededRollsStayUsable)
{
    MorvantaProcessor p;
    p.seedRandom (2024);

    for (int roll = 0; roll < 500; ++roll)
    {
        const int section = roll % 6;

        // The vocoder dice is only heard on the vocoder path; every so often start afresh.
        if (roll % 60 == 0 || section == MorvantaProcessor::kVocoderDice)
            p.loadPreset (section == MorvantaProcessor::kVocoderDice ? membersOf ("VOCODER")[(size_t) roll % 17]
                                                                     : roll % 205 % 17);

        p.dice (section);

        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& def = paramDefs()[i];
            const float v = p.apvts.getRawParameterValue (def.id)->load();
            ASSERT_GE (v, def.minValue) << def.id << " roll " << roll;
            ASSERT_LE (v, def.maxValue) << def.id << " roll " << roll;
        }

        const float peak = renderPeak (p, 0.5);
        ASSERT_LE (peak, 0.98f) << "roll " << roll << " section " << section;
        EXPECT_GT (peak, 0.001f) << "roll " << roll << " section " << section;
    }
}
