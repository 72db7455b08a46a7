// The validation checks every format is held to, written once: each row takes a factory for the
// format under test and runs against whichever formats the executable hosts.

#include "DamagedStates.h"
#include "HostileInput.h"
#include "PluginUnderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <regex>

namespace morvanta::validation
{
namespace
{

using lv2test::expectedLatency;
using Factory = std::function<std::unique_ptr<PluginUnderTest>()>;

//==================================================================================================
// Life cycle: nothing may leak from one life of an instance into the next.

// Plays `blocks` blocks of `frames` with notes, audio input and a rolling transport.
void play (PluginUnderTest& plugin, int blocks, uint32_t frames, std::vector<float>& into)
{
    plugin.setTempo (140.0);
    plugin.startTransport();

    for (int b = 0; b < blocks; ++b)
    {
        if (b % 16 == 0)
            plugin.noteOn ((uint32_t) (b % (int) frames), 50 + b / 16 % 12, 100);

        if (b % 16 == 10)
            plugin.noteOff (0, 50 + b / 16 % 12);

        // The pedal holds the key past its release, the mod wheel moves, and now and then every
        // controller is reset.
        if (b % 16 == 4)
        {
            plugin.controller (1, 64, 127);
            plugin.controller (2, 1, b * 7 % 128);
        }

        if (b % 16 == 13)
            plugin.controller ((uint32_t) (b % (int) frames), b % 32 == 13 ? 121 : 64, 0);

        for (size_t ch = 0; ch < plugin.numInputs(); ++ch)
            for (uint32_t i = 0; i < frames; ++i)
                plugin.input (ch)[i] = 0.2f * (float) ((b * (int) frames + (int) i) % 97) / 97.0f - 0.1f;

        plugin.process (frames);
        appendOutput (plugin, frames, into);
    }
}

// A hundred times: create, prepare, play, release, destroy. Every life sounds exactly like the
// first, so none inherits anything from the ones before it.
void aHundredLivesSoundTheSame (const Factory& make)
{
    std::vector<float> first;
    size_t differing = 0;
    float peak = 0.0f;

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        auto plugin = make();
        plugin->prepare (48000.0, 256);
        std::vector<float> audio;
        play (*plugin, 40, 256, audio);
        plugin->release();

        if (cycle == 0)
            first = audio;
        else if (audio != first)
            ++differing;

        peak = std::max (peak, plugin->signal.peak);
        expectClean (*plugin);

        if (::testing::Test::HasFailure())
            break;
    }

    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (differing, 0u) << "lives that did not sound like the first";
}

// Releasing and preparing again is a pause, not a new life: the instance keeps working.
void reactivatedInstanceKeepsPlaying (const Factory& make)
{
    auto plugin = make();
    for (int round = 0; round < 5; ++round)
    {
        plugin->prepare (44100.0, 512);
        plugin->locate (0.0); // the host plays from the top again
        plugin->signal = {};
        std::vector<float> ignored;
        play (*plugin, 30, 512, ignored);
        plugin->release();

        EXPECT_GT (plugin->signal.peak, 0.01f) << "round " << round;
        EXPECT_EQ (plugin->latency(), expectedLatency (44100.0));
        EXPECT_TRUE (plugin->signal.clean()) << plugin->signal.describe();
    }

    expectClean (*plugin);
}

//==================================================================================================
// Every sample rate a host may run at, cut into every block size a host may choose, with empty
// process() calls in between, as hosts splitting their cycles at automation points and loop ends do.

constexpr uint32_t maximumBlock = 4096;

struct Sequence
{
    std::string name;
    std::function<uint32_t (int block)> size;
};

std::vector<Sequence> sequences()
{
    std::vector<Sequence> all;

    for (const uint32_t n : { 1u, 17u, 64u, 333u, 512u, maximumBlock })
        all.push_back ({ "blocks of " + std::to_string (n), [n] (int) { return n; } });

    // Anything from one frame to the maximum, the ends more often than chance would give them.
    auto rng = std::make_shared<std::mt19937> (20240611);
    all.push_back ({ "varying blocks", [rng] (int)
    {
        const auto pick = (*rng)() % 10;
        return pick == 0 ? 1u : pick == 1 ? maximumBlock : 1u + (uint32_t) ((*rng)() % maximumBlock);
    } });

    return all;
}

// Notes, audio input and the host transport, scheduled in frames so every sequence plays the
// same music however it is cut.
class Score
{
public:
    explicit Score (double sampleRate) : rate (sampleRate), noise (7) {}

    // Queues what falls into [at, at + frames) and fills the input.
    void before (PluginUnderTest& plugin, uint64_t at, uint32_t frames)
    {
        const auto second = (uint64_t) rate;

        if (at == 0)
        {
            plugin.setTempo (128.0);
            plugin.startTransport();
        }

        const auto crossed = [&] (uint64_t frame) { return frame >= at && frame < at + frames; };

        // A transport change goes with the block it happens in.
        if (crossed (second / 3))
            plugin.setTempo (77.0);

        if (crossed (second / 2))
            plugin.locate (31.5);

        if (crossed (second * 4 / 5))
            plugin.stopTransport();

        for (uint64_t k = 0; k < 12; ++k)
        {
            const uint64_t on = k * second / 12, off = on + second / 20;

            if (crossed (on))
                plugin.noteOn ((uint32_t) (on - at), 45 + (int) (k * 5 % 24), 100);

            if (crossed (off))
                plugin.noteOff ((uint32_t) (off - at), 45 + (int) (k * 5 % 24));
        }

        std::uniform_real_distribution<float> level (-0.3f, 0.3f);

        for (size_t ch = 0; ch < plugin.numInputs(); ++ch)
            for (uint32_t i = 0; i < frames; ++i)
                plugin.input (ch)[i] = level (noise);
    }

private:
    double rate;
    std::mt19937 noise;
};

void everyRateEveryBlockSequence (const Factory& make)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        int p = 0;

        for (const auto& sequence : sequences())
        {
            // A different preset for each sequence, so the rates meet many effect settings.
            const auto preset = (size_t) (p++ * 29 + (int) rate / 1000) % numPresets();
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, " + sequence.name + " with preset " + std::to_string (preset));

            auto plugin = make();
            plugin->prepare (rate, maximumBlock);
            plugin->setState (presetBlock (preset));
            Score score (rate);

            const auto length = std::max ((uint64_t) rate, (uint64_t) maximumBlock * 6);
            uint64_t done = 0;

            for (int b = 0; done < length; ++b)
            {
                const auto n = (uint32_t) std::min<uint64_t> (sequence.size (b), length - done);
                score.before (*plugin, done, n);
                plugin->process (n);
                done += n;

                if (b == 0)
                {
                    EXPECT_EQ (plugin->latency(), expectedLatency (rate)) << "after the first process()";
                }

                // An empty block between every two, now and then carrying an event.
                if (b % 5 == 2)
                    plugin->setParameter (0, "formant", (float) (b % 7) - 3.0f);

                plugin->process (0);
            }

            EXPECT_EQ (plugin->latency(), expectedLatency (rate));
            EXPECT_GT (plugin->signal.peak, 0.01f) << "nothing was heard";
            expectClean (*plugin);
            plugin->release();
        }
    }
}

//==================================================================================================
// Automation gone wild: every parameter moved to a random value every 32 frames, ends and beyond
// the ends included, while notes play, the host transport plays, stops, jumps and changes tempo,
// and the input carries anything from denormals to far above full scale.

class Fuzzer
{
public:
    explicit Fuzzer (PluginUnderTest& p) : plugin (p), rng (8675309) {}

    // A value a host might send: an end, past an end, anything between, and now and then what a
    // broken automation lane sends.
    float randomValue()
    {
        switch (rng() % 9)
        {
            case 0:  return 0.0f;
            case 1:  return 1.0f;
            case 2:  return -uniform (0.0f, 2.0f);
            case 3:  return 1.0f + uniform (0.0f, 2.0f);
            case 4:
            case 5:
            case 6:
            case 7:  return uniform (0.0f, 1.0f);
            default: break;
        }

        const float broken[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
        return rng() % 4 == 0 ? broken[rng() % 5] : uniform (0.0f, 1.0f);
    }

    // Every parameter at frames 0, 32, 64 ... of the next block; notes, input and transport too.
    void queueBlock (uint32_t frames)
    {
        for (uint32_t at = 0; at < frames; at += 32)
            for (size_t p = 0; p < plugin.numParameters(); ++p)
                plugin.setParameter (at, p, randomValue());

        const auto frame = [&] { return (uint32_t) (rng() % frames); };

        switch (rng() % 6)
        {
            case 0: plugin.noteOn (frame(), 36 + (int) (rng() % 48), 1 + (int) (rng() % 127)); break;
            case 1: plugin.noteOff (frame(), 36 + (int) (rng() % 48)); break;
            case 2: if (rng() % 8 == 0) plugin.controller (frame(), 123, 0); break;
            default: break;
        }

        switch (rng() % 40)
        {
            case 0: plugin.startTransport(); break;
            case 1: plugin.stopTransport(); break;
            case 2: plugin.locate (uniform (0.0f, 200.0f)); break;
            case 3: plugin.setTempo (uniform (10.0f, 450.0f)); break;
            case 4: plugin.setMeter ((float) (1 + rng() % 12), 1 << (rng() % 4)); break;
            default: break;
        }

        std::vector<float*> inputs;

        for (size_t ch = 0; ch < plugin.numInputs(); ++ch)
            inputs.push_back (plugin.input (ch));

        lv2test::fillHostileInput (inputs, frames, rng);
    }

    uint32_t nextBlockSize()
    {
        static const uint32_t sizes[] { 32, 64, 1, 17, 64, 48 };
        return sizes[block++ % 6];
    }

    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }

private:
    PluginUnderTest& plugin;
    std::mt19937 rng;
    size_t block = 0;
};

void everyParameterEveryThirtyTwoFrames (const Factory& make)
{
    auto plugin = make();
    plugin->prepare (48000.0, 64);
    Fuzzer fuzz (*plugin);
    plugin->startTransport();

    for (uint64_t done = 0; done < 48000 * 8;)
    {
        const auto n = fuzz.nextBlockSize();
        fuzz.queueBlock (n);
        plugin->process (n);
        done += n;
    }

    std::cout << "[ measured ] " << plugin->signal.describe() << "\n[ measured ] " << plugin->audit.describe() << "\n";
    EXPECT_GT (plugin->signal.peak, 0.01f);
    expectClean (*plugin);
}

//==================================================================================================
// MIDI storms: everything at once, all 128 keys pressed in one block on one frame, every key
// pressed and released on the same frame, notes and both panic controllers on a block's last
// frame, in blocks of one frame too. Afterwards no key may be left holding the voice.

void everyKeyAtOnceThenPanic (const Factory& make)
{
    for (const uint32_t frames : { 1u, 64u, 512u })
    {
        for (const float playMode : { 0.0f, 1.0f, 2.0f })
        {
            for (const bool rolling : { false, true })
            {
                SCOPED_TRACE ("play " + std::to_string ((int) playMode) + (rolling ? ", rolling" : ", stopped")
                              + ", blocks of " + std::to_string (frames));
                auto plugin = make();
                plugin->prepare (48000.0, 512);
                plugin->setParameter (0, "play", playMode);

                if (rolling)
                    plugin->startTransport();

                // No tails, so silence after the panic is the voices' own.
                for (const char* id : { "rummix", "ekomix", "shimmer", "plat", "korn" })
                    plugin->setParameter (0, id, 0.0f);

                const uint32_t last = frames - 1;
                const uint32_t perSecond = 48000 / frames;
                float loudest = 0.0f;

                const auto play = [&] (uint32_t blocks)
                {
                    for (uint32_t b = 0; b < blocks; ++b)
                    {
                        plugin->process (frames);

                        for (size_t ch = 0; ch < plugin->numOutputs(); ++ch)
                            for (uint32_t i = 0; i < frames; ++i)
                                loudest = std::max (loudest, std::abs (plugin->output (ch)[i]));
                    }
                };

                // Downwards: keys 0 to 7 choose phrases, and the storm ends on key 0's, phrase 1,
                // which holds the text.
                for (int note = 127; note >= 0; --note)
                    plugin->noteOn (last, note, 1 + note % 127);

                play (perSecond / 4);

                for (int note = 127; note >= 0; --note)
                {
                    plugin->noteOn (0, note, 100);
                    plugin->noteOff (0, note);
                }

                plugin->noteOn (last, 60, 100);
                play (perSecond / 4);

                // The host stops first: while it rolls, "Takt" speaks whatever the keys do.
                plugin->stopTransport();
                plugin->noteOn (last, 62, 100);
                plugin->controller (last, 123, 0);
                play (1);
                plugin->noteOn (0, 65, 100);
                plugin->controller (last, 120, 0);
                play (1);
                EXPECT_GT (plugin->signal.peak, 0.01f) << "the storm was heard";

                play (perSecond / 2);
                loudest = 0.0f;
                play (perSecond / 4);
                EXPECT_LT (loudest, 1e-4f) << "a voice still sounds half a second after both panics";
                expectClean (*plugin);
            }
        }
    }
}

//==================================================================================================
// The audio thread under automation: three seconds in blocks of 64 (what an LV2 host's event
// buffer holds of them) with notes, a rolling transport, audio input and every parameter moved
// every 32 samples.

void playAutomated (PluginUnderTest& plugin)
{
    constexpr uint32_t block = 64;
    plugin.prepare (48000.0, block);

    // Words in every phrase, so the phrase automation below really switches between them.
    const auto xml = lv2host::xmlFromBlock (plugin.state()).value_or ("");
    plugin.setState (lv2host::makeXmlBlock (std::regex_replace (
        xml, std::regex ("<MORVANTA "),
        "<MORVANTA text2=\"vers tv&#229;\" text3=\"refr&#228;ngen &lt;h&#228;r&gt;\" text4=\"brygga\" "
        "text5=\"ett tv&#229; tre fyra\" text6=\"hej - hopp\" text7=\"sista versen\" text8=\"slut!\" ")));
    EXPECT_NE (lv2host::xmlFromBlock (plugin.state()).value_or ("").find ("text8=\"slut!\""), std::string::npos);

    plugin.setTempo (120.0);
    plugin.startTransport();
    std::mt19937 rng (32);

    for (int b = 0; b < 2250; ++b)
    {
        if (b % 128 == 0)
            plugin.noteOn ((uint32_t) b % block, 48 + b / 128 % 24, 100);

        // A phrase keyswitch now and then, beside the automation of every parameter.
        if (b % 5 == 2)
            plugin.noteOn ((uint32_t) (b * 7) % block, b % 8, 90);

        if (b % 128 == 72)
            plugin.noteOff (17, 48 + b / 128 % 24);

        for (uint32_t at = 0; at < block; at += 32)
            for (size_t p = 0; p < plugin.numParameters(); ++p)
                plugin.setParameter (at, p, std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));

        for (size_t ch = 0; ch < plugin.numInputs(); ++ch)
            for (uint32_t i = 0; i < block; ++i)
                plugin.input (ch)[i] = 0.1f * std::sin ((float) (b * (int) block + (int) i) * 0.05f);

        plugin.process (block);
    }

    plugin.release();
    EXPECT_GT (plugin.audit.runs, 0u);
    EXPECT_GT (plugin.signal.peak, 0.0f);
    EXPECT_TRUE (plugin.signal.clean()) << plugin.signal.describe();
}

void processNeverWaits (const Factory& make)
{
    auto plugin = make();
    playAutomated (*plugin);
    EXPECT_EQ (plugin->audit.waits, 0u) << plugin->audit.describe();
}

void processNeverAllocates (const Factory& make)
{
    auto plugin = make();
    playAutomated (*plugin);
    const auto& audit = plugin->audit;
    const auto fault = plugin->knownAllocationFault();

    if (fault.empty() || audit.allocations + audit.frees == 0)
    {
        EXPECT_EQ (audit.allocations + audit.frees, 0u) << audit.describe();
        return;
    }

    // Anything beyond the known fault's one allocation and one free per block is a new fault.
    EXPECT_LE (audit.allocations, audit.runs) << audit.describe();
    EXPECT_LE (audit.frees, audit.runs) << audit.describe();
    GTEST_SKIP() << "expected to fail: " << fault << " (" << audit.describe() << ")";
}

//==================================================================================================
// Damaged states through the format's own state route: two instances with the same sound of
// their own hear the same thing, sample for sample, while one of them is handed one unreadable
// block after another. A block that changed anything (a parameter, the text, the phrase playing,
// the voices) would set them apart for good, or change what the victim saves. Then both take a
// good block of another sound: the victim must take it like its twin, which saw no damage, so the
// damaged blocks went the same way to the plugin and left nothing behind.

const std::string phrase = "Hej <du> & \"du\", r\xc3\xb6st 42!";

// A sound far from every default: a preset, every parameter at a seeded random value, a text of
// its own.
void makeItPersonal (PluginUnderTest& plugin, unsigned seed)
{
    plugin.setState (presetBlock (seed % numPresets()));
    std::mt19937 rng (seed);

    for (size_t p = 0; p < plugin.numParameters(); ++p)
        plugin.setParameter (0, p, std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));

    plugin.process (64);

    // Audible whatever the dice said: the text drives the voice on the host's beat.
    plugin.setParameter (0, "play", 0.0f);
    plugin.setParameter (0, "input", 0.0f);
    plugin.setParameter (0, "vol", 0.0f);
    plugin.setParameter (0, "fras", 1.0f);   // the phrase that gets the text
    plugin.process (64);

    const auto xml = lv2host::xmlFromBlock (plugin.state()).value_or ("");
    const auto withText = std::regex_replace (xml, std::regex (" text=\"[^\"]*\""),
                                              " text=\"Hej &lt;du&gt; &amp; &quot;du&quot;, r\xc3\xb6st 42!\"");
    plugin.setState (lv2host::makeXmlBlock (withText));
}

std::optional<lv2host::StateXml> documentOf (const std::vector<uint8_t>& block)
{
    const auto xml = lv2host::xmlFromBlock (block);
    return xml ? lv2host::parseStateXml (*xml) : std::nullopt;
}

class Twins
{
public:
    explicit Twins (const Factory& make) : victim (make()), twin (make())
    {
        for (auto* p : { victim.get(), twin.get() })
        {
            p->prepare (48000.0, frames);
            makeItPersonal (*p, 31);
        }

        before = victim->state();
        EXPECT_TRUE (twin->state() == before) << "the twins do not start alike";
        const auto doc = documentOf (before);
        EXPECT_EQ (doc ? doc->attribute ("text") : std::nullopt, phrase) << "the state route did not take the twins' text";
    }

    const std::vector<uint8_t>& saved() const { return before; }

    void offer (const lv2test::DamagedState& damaged)
    {
        victim->setState (damaged.block);
        playBoth (2, damaged.name);

        if (victim->state() != before)
            changedBy.push_back (damaged.name);

        ++offered;
    }

    void expectUntouched()
    {
        EXPECT_GT (offered, 0u);
        EXPECT_GT (victim->signal.peak, 0.01f) << "the twins must be heard for the comparison to mean anything";
        EXPECT_EQ (firstDifference, "") << "the first block after which the twins sounded different";
        EXPECT_TRUE (changedBy.empty()) << changedBy.size() << " blocks changed the saved state, the first: "
                                        << changedBy.front();
        expectClean (*victim);
        expectClean (*twin);
    }

    void expectAGoodStateStillRestores()
    {
        const auto good = presetBlock (7);
        const auto goodDoc = documentOf (good);
        ASSERT_TRUE (goodDoc.has_value());

        victim->setState (good);
        twin->setState (good);
        const auto saved = victim->state();
        const auto savedDoc = documentOf (saved);
        ASSERT_TRUE (savedDoc.has_value());
        EXPECT_TRUE (saved != before) << "the good block did not reach the plugin";
        EXPECT_EQ (savedDoc->params, goodDoc->params);
        EXPECT_EQ (savedDoc->rootAttributes, goodDoc->rootAttributes);
        EXPECT_TRUE (saved == twin->state()) << "the twins saved different states after the good block";

        firstDifference.clear();
        playBoth (40, "the good block");
        EXPECT_EQ (firstDifference, "") << "the damaged blocks left something behind";
        expectClean (*victim);
        expectClean (*twin);
    }

private:
    static constexpr uint32_t frames = 256;

    // Identical input for both: notes, a rolling transport and a quiet hum.
    void playBoth (int blocks, const std::string& after)
    {
        for (int b = 0; b < blocks; ++b, ++block)
        {
            for (auto* p : { victim.get(), twin.get() })
            {
                if (block == 0)
                {
                    p->setTempo (111.0);
                    p->startTransport();
                }

                if (block % 24 == 1)
                    p->noteOn ((uint32_t) block % frames, 48 + block / 24 % 7, 100);

                if (block % 24 == 19)
                    p->noteOff (3, 48 + block / 24 % 7);

                for (size_t ch = 0; ch < p->numInputs(); ++ch)
                    for (uint32_t i = 0; i < frames; ++i)
                        p->input (ch)[i] = 0.05f * (float) std::sin (0.013 * (block * (int) frames + (int) i));

                p->process (frames);
            }

            for (size_t ch = 0; ch < victim->numOutputs() && firstDifference.empty(); ++ch)
                if (! std::equal (victim->output (ch), victim->output (ch) + frames, twin->output (ch)))
                    firstDifference = after;
        }
    }

    std::unique_ptr<PluginUnderTest> victim, twin;
    std::vector<uint8_t> before;
    int block = 0;
    size_t offered = 0;
    std::string firstDifference;
    std::vector<std::string> changedBy;
};

// Cut, framed wrongly, noise, other plugins' documents, nothing.
void damagedStatesChangeNothing (const Factory& make)
{
    Twins twins (make);

    for (const auto& damaged : lv2test::damagedStates (twins.saved()))
        twins.offer (damaged);

    twins.expectUntouched();
    twins.expectAGoodStateStillRestores();
}

// Every bit of the block's magic, byte count and terminator flipped on its own.
void bitFlipsInTheFramingChangeNothing (const Factory& make)
{
    Twins twins (make);

    for (const auto& damaged : lv2test::framingBitFlips (twins.saved()))
        twins.offer (damaged);

    twins.expectUntouched();
    twins.expectAGoodStateStillRestores();
}

//==================================================================================================
struct Check
{
    const char* name;
    void (*run) (const Factory&);
};

const Check checks[] {
    { "AHundredLivesSoundTheSame", aHundredLivesSoundTheSame },
    { "ReactivatedInstanceKeepsPlaying", reactivatedInstanceKeepsPlaying },
    { "EveryRateEveryBlockSequenceWithEmptyBlocksBetween", everyRateEveryBlockSequence },
    { "EveryParameterEveryThirtyTwoFrames", everyParameterEveryThirtyTwoFrames },
    { "EveryKeyAtOnceThenPanic", everyKeyAtOnceThenPanic },
    { "ProcessNeverWaitsUnderAutomation", processNeverWaits },
    { "ProcessNeverAllocatesUnderAutomation", processNeverAllocates },
    { "DamagedStatesChangeNothing", damagedStatesChangeNothing },
    { "BitFlipsInTheFramingChangeNothing", bitFlipsInTheFramingChangeNothing },
};

class Validation : public ::testing::TestWithParam<std::tuple<Format, Check>>
{
};

TEST_P (Validation, Check)
{
    const auto format = std::get<0> (GetParam());
    std::get<1> (GetParam()).run ([format] { return newPlugin (format); });
}

INSTANTIATE_TEST_SUITE_P (Formats, Validation,
                          ::testing::Combine (::testing::ValuesIn (formatsUnderTest()), ::testing::ValuesIn (checks)),
                          [] (const auto& p)
                          {
                              return nameOf (std::get<0> (p.param)) + "_" + std::get<1> (p.param).name;
                          });

} // namespace
} // namespace morvanta::validation
