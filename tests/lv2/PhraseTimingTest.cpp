// A change of the phrase (`fras`) by host automation is heard on its own frame: a run with the
// patch:Set inside it sounds exactly like the host cutting its cycle at that frame, whatever the
// host's transport style, with notes and other automation in the same run.

#include "AllocCounter.h"
#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace morvanta::lv2test
{
namespace
{

constexpr uint32_t kBlock = 512;
constexpr int kBlocks = 375; // four seconds at 48 kHz

// Words in phrases 1 and 2, through a saved state as a host restores one.
void setPhrases (Instance& instance)
{
    const auto saved = instance.saveState().property (stateStringKey);
    ASSERT_TRUE (saved.has_value());
    const auto block = decodeBlockText (saved->asString());
    ASSERT_TRUE (block.has_value());
    auto xml = xmlFromBlock (*block).value_or ("");
    xml = std::regex_replace (xml, std::regex (" text2=\"[^\"]*\""), "");
    xml = std::regex_replace (xml, std::regex (" text=\"[^\"]*\""), " text=\"ett tv&#229; tre fyra\" text2=\"sista versen slut\"");
    instance.restoreState (State::fromLiterals (world(), pluginUri, { { stateStringKey, encodeBlockText (makeXmlBlock (xml)), "" } }));
    ASSERT_NE (stateXml (instance).attribute ("text2"), std::nullopt);
}

struct Style
{
    const char* name;
    bool everyBlock, withBeat;
    int barBeatTicks;
};

const Style styles[] {
    { "jalv (positions on changes)", false, true, 0 },
    { "time:beat every block", true, true, 0 },
    { "Ardour (every block, bar and barBeat in 1/1920)", true, false, 1920 },
};

struct Change
{
    uint32_t frame;
    float phrase;
};

// The phrase automation of block b, in the order the host sends it. A step falls every 6000
// samples (a sixteenth at 120 BPM); a run that holds one changes the phrase a little after it, so
// the change's frame alone decides which phrase that step speaks. Block 60 changes twice on one
// frame (the later value counts) and twice more; block 61 also holds a keyswitch; block 200 sends
// the value already playing.
std::vector<Change> changesOf (int b)
{
    if (b == 60)
        return { { 64, 2.0f }, { 64, 1.0f }, { 64, 2.0f }, { 200, 1.0f }, { 450, 2.0f } };

    if (b == 61)
        return { { 400, 1.0f } };

    if (b == 200)
        return { { 300, 2.0f } };

    constexpr int step = 6000;
    const int start = b * (int) kBlock, k = (start + step - 1) / step, offset = k * step - start;

    if (k > 0 && offset > 0 && offset < (int) kBlock - 2)
        return { { (uint32_t) (offset + 1 + (b * 37) % ((int) kBlock - offset - 2)), k % 2 == 0 ? 1.0f : 2.0f } };

    return {};
}

enum class Delivery
{
    insideTheRun,   // as a host sends it
    hostCutsTheRun, // the reference: a run ends where the phrase changes
    atTheRunsStart, // the frame ignored, as the framework alone would have it
};

// Notes, a keyswitch and a change of another parameter share the runs with the phrase changes.
// Other parameters keep changing at the run's start, in every delivery.
std::vector<float> render (const Style& style, Delivery delivery)
{
    auto instance = newInstance (48000.0, kBlock);
    setPhrases (*instance);
    instance->setParameter (0, "play", 0.0f); // "Takt"
    instance->setParameter (0, "div", 1.0f);  // sixteenths
    instance->setParameter (0, "fras", 1.0f);
    auto& transport = instance->transport();
    transport.sendEveryBlock (style.everyBlock);
    transport.setStyle (style.withBeat, style.barBeatTicks);
    transport.setTempo (120.0);
    transport.start();

    std::vector<float> out;
    float phrase = 1.0f;

    const auto collect = [&] (uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i)
            for (size_t ch = 0; ch < instance->numOutputs(); ++ch)
                out.push_back (instance->output (ch)[i]);
    };

    for (int b = 0; b < kBlocks; ++b)
    {
        struct Note
        {
            uint32_t frame;
            int key;
            bool on;
        };

        std::vector<Note> notes;

        if (b % 40 == 4)
            notes.push_back ({ 300, 55 + b % 7, true });

        if (b % 40 == 30)
            notes.push_back ({ 20, 55 + (b - 26) % 7, false });

        if (b == 61)
            notes.push_back ({ 100, 1, true }); // keyswitch to phrase 2, with a change at 200

        const auto changes = changesOf (b);
        const float volume = b == 60 ? -3.0f : 0.0f;

        // Where a host cutting its cycle for the phrase would cut: where the value changes.
        std::vector<uint32_t> cuts { 0 };

        for (const auto& c : changes)
        {
            if (c.phrase != phrase && c.frame > cuts.back())
                cuts.push_back (c.frame);

            phrase = c.phrase;
        }

        cuts.push_back (kBlock);

        if (delivery != Delivery::hostCutsTheRun)
        {
            for (const auto& c : changes)
                instance->setParameter (delivery == Delivery::insideTheRun ? c.frame : 0, "fras", c.phrase);

            for (const auto& n : notes)
                n.on ? instance->noteOn (n.frame, n.key, 100) : instance->noteOff (n.frame, n.key);

            if (b == 60 || b == 61)
                instance->setParameter (333, "vol", volume);

            instance->run (kBlock);
            collect (kBlock);
            continue;
        }

        const auto pieceOf = [&cuts] (uint32_t frame)
        {
            size_t p = 0;

            while (p + 2 < cuts.size() && cuts[p + 1] <= frame)
                ++p;

            return p;
        };

        for (size_t piece = 0; piece + 1 < cuts.size(); ++piece)
        {
            const uint32_t from = cuts[piece], to = cuts[piece + 1];

            for (const auto& c : changes)
                if (pieceOf (c.frame) == piece)
                    instance->setParameter (c.frame - from, "fras", c.phrase);

            for (const auto& n : notes)
                if (pieceOf (n.frame) == piece)
                    n.on ? instance->noteOn (n.frame - from, n.key, 100) : instance->noteOff (n.frame - from, n.key);

            if (piece == 0 && (b == 60 || b == 61))
                instance->setParameter (0, "vol", volume);

            instance->run (to - from);
            collect (to - from);
        }
    }

    return out;
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto end = std::min (a.size(), b.size());
    return (size_t) (std::mismatch (a.begin(), a.begin() + (std::ptrdiff_t) end, b.begin()).first - a.begin());
}

TEST (PhraseTiming, AChangeInsideARunSoundsLikeTheHostCuttingTheRunThere)
{
    for (const auto& style : styles)
    {
        SCOPED_TRACE (style.name);
        const auto inside = render (style, Delivery::insideTheRun);
        const auto cut = render (style, Delivery::hostCutsTheRun);
        const auto atStart = render (style, Delivery::atTheRunsStart);

        ASSERT_EQ (inside.size(), cut.size());
        const float peak = std::abs (*std::max_element (inside.begin(), inside.end(), [] (float a, float b)
                                                        { return std::abs (a) < std::abs (b); }));
        EXPECT_GT (peak, 0.01f) << "the voice must be heard for the comparison to mean anything";
        EXPECT_EQ (firstDifference (inside, cut), inside.size()) << "the first sample (interleaved) that differs";
        // The runs' frames matter: ignoring them changes the sound.
        EXPECT_LT (firstDifference (inside, atStart), inside.size());
        std::cout << "[ measured ] " << style.name << ": frames ignored, the sound differs from interleaved sample "
                  << firstDifference (inside, atStart) << '\n';
    }
}

// A value already playing, sent inside runs, leaves the runs whole: the render is the one without it.
TEST (PhraseTiming, AnUnchangedValueInsideARunChangesNothing)
{
    const auto play = [] (bool withRepeats)
    {
        auto instance = newInstance (48000.0, kBlock);
        setPhrases (*instance);
        instance->setParameter (0, "play", 0.0f);
        instance->setParameter (0, "fras", 2.0f);
        instance->transport().setTempo (120.0);
        instance->transport().start();
        std::vector<float> out;

        for (int b = 0; b < 200; ++b)
        {
            if (withRepeats)
                for (uint32_t at = 1; at < kBlock; at += 97)
                    instance->setParameter (at, "fras", b % 2 == 0 ? 2.0f : 2.2f); // 2.2 is held as 2

            if (b % 40 == 4)
                instance->noteOn (300, 57, 100);

            instance->run (kBlock);
            out.insert (out.end(), instance->output (0), instance->output (0) + kBlock);
        }

        return out;
    };

    const auto plain = play (false);
    const auto repeated = play (true);
    EXPECT_GT (*std::max_element (plain.begin(), plain.end()), 0.01f);
    EXPECT_EQ (firstDifference (plain, repeated), plain.size());
}

// Sixteen phrase changes in every run, with notes: the spans take nothing from the heap.
TEST (PhraseTiming, ChangesEvery32SamplesNeverAllocate)
{
    auto instance = newInstance (48000.0, kBlock);
    setPhrases (*instance);
    instance->setRunHooks (&alloccounter::start, &alloccounter::stop);
    instance->transport().start();
    instance->noteOn (0, 60, 100);
    instance->run (kBlock);

    alloccounter::Counts total;

    for (int b = 0; b < 400; ++b)
    {
        for (uint32_t at = 0; at < kBlock; at += 32)
            instance->setParameter (at, "fras", (float) ((b * 16 + (int) at / 32) % 8 + 1));

        if (b % 8 == 3)
            instance->noteOn ((uint32_t) b % kBlock, 40 + b % 30, 90);

        instance->run (kBlock);
        total.allocations += alloccounter::last().allocations;
        total.frees += alloccounter::last().frees;
    }

    std::cout << "[ measured ] 400 runs with 16 phrase changes each: " << total.allocations << " allocations, "
              << total.frees << " frees\n";
    EXPECT_EQ (total.allocations, 0u);
    EXPECT_EQ (total.frees, 0u);
}

} // namespace
} // namespace morvanta::lv2test
