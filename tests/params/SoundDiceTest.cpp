#include "../support/ProcessorHarness.h"

#include "params/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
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

// Every preset's values as loading it leaves them, trim included.
const std::vector<std::vector<float>>& loadedPresets()
{
    static const auto loaded = []
    {
        std::vector<std::vector<float>> all;
        MorvantaProcessor p;

        for (int i = 0; i < (int) factoryPresets().size(); ++i)
        {
            p.loadPreset (i);
            all.push_back (valuesOf (p));
        }

        return all;
    }();

    return loaded;
}

const std::vector<float>& presetValues (int index)
{
    return loadedPresets()[(size_t) index];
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
        p.apvts.getParameter ("uttal")->setValueNotifyingHost (0.0f);   // unlike every preset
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

                if (param == P::lang || param == P::play || param == P::input || param == P::frys || param == P::uttal)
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

namespace
{

// A start and the loads and rolls that follow it, each from the sound the last one left.
struct RollCase
{
    std::string what;
    juce::int64 seed;
    std::vector<std::pair<bool, int>> steps;   // { true, preset } loads, { false, section } rolls
    double seconds;                            // heard after every roll
    float quietest;
};

std::vector<RollCase> rollCases()
{
    const auto vocoder = membersOf ("VOCODER");
    std::vector<RollCase> cases;

    // Each section dice from the first sound, twice so the second starts from a rolled sound. The
    // vocoder dice is only heard on the vocoder path.
    for (int section = MorvantaProcessor::kMixDice; section <= MorvantaProcessor::kEffectDice; ++section)
        for (juce::int64 seed : { 11, 12, 13 })
        {
            RollCase c { "section " + std::to_string (section) + " seed " + std::to_string (seed), seed, {}, 1.0, 0.01f };

            if (section == MorvantaProcessor::kVocoderDice)
                c.steps.push_back ({ true, vocoder.front() });

            c.steps.push_back ({ false, section });

            if (section != MorvantaProcessor::kMixDice)
                c.steps.push_back ({ false, section });

            cases.push_back (c);
        }

    // The group dice of every group, from a member that plays with the host: key mode is silent
    // without held keys.
    for (const auto& group : presetGroups())
    {
        const auto members = membersOf (group);

        if (members.empty())
            continue;

        int start = members.front();

        for (int index : members)
            if (presetValues (index)[(size_t) P::play] < 1.5f)
            {
                start = index;
                break;
            }

        cases.push_back ({ "group " + group.toStdString(), 99, { { true, start }, { false, MorvantaProcessor::kMixDice } },
                           1.0, 0.01f });
    }

    // Five hundred rolls of every kind in one chain, starting afresh every so often.
    RollCase chain { "chain", 2024, {}, 0.5, 0.001f };

    for (int roll = 0; roll < 500; ++roll)
    {
        const int section = roll % 6;

        if (roll % 60 == 0 || section == MorvantaProcessor::kVocoderDice)
            chain.steps.push_back ({ true, section == MorvantaProcessor::kVocoderDice ? vocoder[(size_t) roll % 17]
                                                                                     : roll % 205 % 17 });

        chain.steps.push_back ({ false, section });
    }

    cases.push_back (chain);
    return cases;
}

} // namespace

// Rolls must stay usable: after every roll the values are in range, and the sound, heard while the
// host plays, is neither silent nor past the limiter.
TEST (SoundDice, RollsStayInRangeAndRenderAudibleButBounded)
{
    for (const auto& c : rollCases())
    {
        SCOPED_TRACE (c.what);
        MorvantaProcessor p;
        p.seedRandom (c.seed);
        int step = 0;

        for (const auto& [load, which] : c.steps)
        {
            ++step;

            if (load)
            {
                p.loadPreset (which);
                continue;
            }

            p.dice (which);
            expectInRange (valuesOf (p), "roll");

            const float peak = renderPeak (p, c.seconds);
            EXPECT_LE (peak, 0.98f) << "step " << step << ", section " << which;
            EXPECT_GT (peak, c.quietest) << "step " << step << ", section " << which;

            if (peak > 0.98f || peak <= c.quietest)
                break;   // the rest of the chain would only repeat it
        }
    }
}
