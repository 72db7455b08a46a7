// FRAS automated inside a host block plays from its sample: the bundle, driven below JUCE's host
// with the parameter queues and events a host sends, must sound exactly as if the host had cut its
// block where the phrase changes. Every other parameter keeps changing at the block's start.

#include "PluginUnderTest.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace morvanta::validation
{
namespace
{

constexpr uint32_t kBlock = 512;
constexpr int kBlocks = 80; // about 0.85 s at 48 kHz, 120 BPM: several steps after each switch

struct Cue
{
    enum class Kind { phrase, volume, note };

    int sample = 0; // from the start of the render
    Kind kind = Kind::phrase;
    float value = 0; // phrase 1-8 (held whole), dB, or a key
};

struct Rendered
{
    std::vector<float> samples;
    size_t runs = 0, allocations = 0, frees = 0;
};

// Phrases 1-3 with words of their own, "Takt" at 120 BPM, transport rolling from sample 0, the
// cues in blocks of kBlock. With hostCuts the host itself cuts a block at each phrase cue, which
// then lands at a block's start; a volume cue still goes with the start of its kBlock block, where
// the framework applies it either way.
Rendered render (const std::vector<Cue>& cues, bool hostCuts)
{
    auto plugin = newPlugin (Format::vst3);
    plugin->prepare (48000.0, kBlock);

    auto xml = lv2host::xmlFromBlock (plugin->state()).value_or ("");
    xml = std::regex_replace (xml, std::regex (" text=\"[^\"]*\""), "");
    plugin->setState (lv2host::makeXmlBlock (std::regex_replace (
        xml, std::regex ("<MORVANTA "),
        "<MORVANTA text=\"ett tva tre fyra fem sex sju atta\" text2=\"hej hopp lilla vi\" "
        "text3=\"sol och mane\" ")));

    plugin->setParameter (0, "play", 0.0f);
    plugin->setTempo (120.0);
    plugin->startTransport();
    Rendered out;

    for (int b = 0; b < kBlocks; ++b)
    {
        const int blockStart = b * (int) kBlock, blockEnd = blockStart + (int) kBlock;
        std::vector<int> starts { blockStart };

        for (const auto& c : cues)
            if (hostCuts && c.kind == Cue::Kind::phrase && c.sample > blockStart && c.sample < blockEnd)
                starts.push_back (c.sample);

        std::sort (starts.begin(), starts.end());
        starts.erase (std::unique (starts.begin(), starts.end()), starts.end());
        starts.push_back (blockEnd);

        for (size_t piece = 0; piece + 1 < starts.size(); ++piece)
        {
            const int start = starts[piece], end = starts[piece + 1];

            for (const auto& c : cues)
            {
                const bool here = c.kind == Cue::Kind::volume ? piece == 0 && c.sample >= blockStart && c.sample < blockEnd
                                                              : c.sample >= start && c.sample < end;

                if (! here)
                    continue;

                const auto offset = (uint32_t) std::clamp (c.sample - start, 0, end - start - 1);

                if (c.kind == Cue::Kind::phrase)
                    plugin->setParameter (offset, "fras", c.value);
                else if (c.kind == Cue::Kind::volume)
                    plugin->setParameter (offset, "vol", c.value);
                else
                    plugin->noteOn (offset, (int) c.value, 100);
            }

            plugin->process ((uint32_t) (end - start));
            appendOutput (*plugin, (uint32_t) (end - start), out.samples);
        }
    }

    out.runs = plugin->audit.runs;
    out.allocations = plugin->audit.allocations;
    out.frees = plugin->audit.frees;
    expectClean (*plugin);
    return out;
}

int firstDifference (const Rendered& a, const Rendered& b)
{
    const auto at = std::mismatch (a.samples.begin(), a.samples.end(), b.samples.begin(), b.samples.end());
    return at.first == a.samples.end() && at.second == b.samples.end() ? -1 : (int) (at.first - a.samples.begin());
}

float peak (const Rendered& r)
{
    float p = 0.0f;

    for (const float s : r.samples)
        p = std::max (p, std::abs (s));

    return p;
}

// Steps fall every 6000 samples (a sixteenth at 120 BPM and 48 kHz); block 46 starts at 23552, and
// its step at 24000 is where a switch taken at the block's start would already come in.
TEST (Vst3PhraseOffset, ASwitchInsideABlockSoundsLikeTheHostCutTheBlockThere)
{
    using K = Cue::Kind;
    struct Case
    {
        const char* name;
        std::vector<Cue> cues;
        size_t cuts;
    };

    const std::vector<Case> cases {
        { "1 to 2 after the block's step, beside a volume change and keys on both sides",
          { { 46 * 512 + 480, K::phrase, 2 }, { 46 * 512 + 100, K::note, 60 }, { 46 * 512 + 500, K::note, 64 },
            { 46 * 512 + 490, K::volume, -6 } },
          1 },
        { "1 to 2 to 3 within one block, then back to 1 at a later block's last sample",
          { { 46 * 512 + 200, K::phrase, 2 }, { 46 * 512 + 460, K::phrase, 3 }, { 58 * 512 + 511, K::phrase, 1 } },
          3 },
        { "2 and back to 1 on one sample (the last counts), then 2.4, held as 2",
          { { 46 * 512 + 200, K::phrase, 2 }, { 46 * 512 + 200, K::phrase, 1 }, { 46 * 512 + 470, K::phrase, 2.4f } },
          2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto played = render (c.cues, false);
        const auto cut = render (c.cues, true);

        EXPECT_GT (peak (played), 0.01f);
        EXPECT_EQ (firstDifference (played, cut), -1);
        // The host ran once more for each cut.
        EXPECT_EQ (cut.runs, played.runs + c.cuts);

        // Taken at their blocks' starts, the switches come in a step earlier: where in the block
        // they fall is what the render above followed.
        auto atBlockStart = c.cues;

        for (auto& cue : atBlockStart)
            if (cue.kind == K::phrase)
                cue.sample -= cue.sample % (int) kBlock;
        const auto early = render (atBlockStart, false);
        EXPECT_NE (firstDifference (played, early), -1);

        // Each block went through the framework once, as a block without a switch inside it does:
        // a piece of its own would take the framework's known allocation once more.
        EXPECT_EQ (played.allocations, early.allocations);
        EXPECT_EQ (played.frees, early.frees);
    }
}

// Blocks with other parameters moving inside them and FRAS points that change nothing take the
// path they always took: no cut, and the sound of the same blocks without those points.
TEST (Vst3PhraseOffset, PointsThatKeepThePhraseCutNothing)
{
    using K = Cue::Kind;
    std::vector<Cue> others, withPhrase;

    for (int b = 0; b < kBlocks; b += 3)
    {
        others.push_back ({ b * 512 + 100, K::volume, (float) -(b % 12) });
        others.push_back ({ b * 512 + 7, K::note, (float) (48 + b % 12) });
    }

    withPhrase = others;

    for (int b = 0; b < kBlocks; b += 2)
        for (const int offset : { 0, 33, 300 })
            withPhrase.push_back ({ b * 512 + offset, K::phrase, 1 });

    const auto plain = render (others, false);
    const auto pointed = render (withPhrase, false);

    EXPECT_GT (peak (plain), 0.01f);
    EXPECT_EQ (firstDifference (plain, pointed), -1);
    EXPECT_EQ (pointed.allocations, plain.allocations);
    EXPECT_EQ (pointed.frees, plain.frees);
}

} // namespace
} // namespace morvanta::validation
