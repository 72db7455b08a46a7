// Hosts describe their transport in different ways: some send time:beat, Ardour sends bar and
// beat in the bar every block (the beat rounded to 1/1920), jalv sends the same keys only when the
// transport changes. Whatever the style, the voice must start its phrases where it does when the
// host sends time:beat.

#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace morvanta::lv2test
{
namespace
{

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;

struct Style
{
    const char* name;
    bool withBeat;
    int barBeatTicks;
    bool everyBlock;
};

const Style reference { "time:beat", true, 0, false };

const Style styles[] {
    { "Ardour (every block, bar and barBeat in 1/1920)", false, 1920, true },
    { "jalv (on changes, bar and barBeat)", false, 0, false },
    { "time:beat every block", true, 0, true },
};

// What the host's transport does: before the first block, then at the start of block b.
struct Situation
{
    const char* name;
    std::function<void (Transport&)> setUp;
    std::function<void (Transport&, int block)> atBlock;
    int changeBlock; // the block of the situation's change, or 0
};

int blockAt (double seconds)
{
    return (int) (seconds * kRate / kBlock);
}

const std::vector<Situation>& situations()
{
    static const std::vector<Situation> all {
        { "steady play from 0", [] (Transport& t) { t.start(); }, [] (Transport&, int) {}, 0 },
        { "start at bar 2",
          [] (Transport& t) { t.locate (4.0); t.start(); }, [] (Transport&, int) {}, 0 },
        { "relocation to a phrase start",
          [] (Transport& t) { t.start(); },
          [] (Transport& t, int b) { if (b == blockAt (2.0)) t.locate (8.0); }, blockAt (2.0) },
        { "relocation into the middle of a phrase",
          [] (Transport& t) { t.start(); },
          [] (Transport& t, int b) { if (b == blockAt (2.0)) t.locate (5.25); }, blockAt (2.0) },
        { "relocation backwards",
          [] (Transport& t) { t.start(); },
          [] (Transport& t, int b) { if (b == blockAt (2.6)) t.locate (1.0); }, blockAt (2.6) },
        { "tempo change while rolling",
          [] (Transport& t) { t.start(); },
          [] (Transport& t, int b) { if (b == blockAt (1.5)) t.setTempo (90.0); }, blockAt (1.5) },
        { "stop and start again",
          [] (Transport& t) { t.start(); },
          [] (Transport& t, int b) { if (b == blockAt (1.0)) t.stop(); if (b == blockAt (1.5)) t.start(); },
          blockAt (1.5) },
        { "six-eight",
          [] (Transport& t) { t.setMeter (6.0f, 8); t.locate (3.0); t.start(); }, [] (Transport&, int) {}, 0 },
    };

    return all;
}

std::vector<float> render (const Style& style, const Situation& situation, int blocks)
{
    auto instance = newInstance (kRate, kBlock);
    auto& transport = instance->transport();
    transport.setSampleRate (kRate);
    transport.setStyle (style.withBeat, style.barBeatTicks);
    transport.sendEveryBlock (style.everyBlock);
    situation.setUp (transport);

    std::vector<float> out;

    for (int b = 0; b < blocks; ++b)
    {
        situation.atBlock (transport, b);
        instance->run (kBlock);
        out.insert (out.end(), instance->output (0), instance->output (0) + kBlock);
    }

    return out;
}

// Where phrases start: the first 64-sample window above -30 dBFS once the level has stayed below
// -45 dBFS for 0.1 s (the preset's tails never fall to silence between its phrases).
std::vector<size_t> phraseStarts (const std::vector<float>& x)
{
    constexpr size_t window = 64;
    std::vector<size_t> starts;
    size_t quiet = 0;
    bool armed = true;

    for (size_t at = 0; at + window <= x.size(); at += window)
    {
        double sum = 0.0;

        for (size_t i = at; i < at + window; ++i)
            sum += (double) x[i] * x[i];

        const double db = 10.0 * std::log10 (sum / window + 1.0e-30);
        quiet = db < -45.0 ? quiet + window : 0;
        armed = armed || quiet >= (size_t) (0.1 * kRate);

        if (armed && db > -30.0)
        {
            starts.push_back (at);
            armed = false;
        }
    }

    return starts;
}

std::string describe (const std::vector<size_t>& starts)
{
    std::string s;

    for (auto at : starts)
        s += std::to_string (at / kRate).substr (0, 5) + " s  ";

    return s.empty() ? "none" : s;
}

TEST (TransportStyles, EveryStyleStartsPhrasesWhereTimeBeatDoes)
{
    const int blocks = blockAt (6.0);

    for (const auto& situation : situations())
    {
        const auto expected = render (reference, situation, blocks);
        const auto expectedStarts = phraseStarts (expected);
        const size_t changeAt = (size_t) situation.changeBlock * kBlock;

        // The reference speaks after the change, or the comparison proves nothing.
        ASSERT_TRUE (std::any_of (expectedStarts.begin(), expectedStarts.end(),
                                  [&] (size_t at) { return at >= changeAt; }))
            << situation.name << ": the reference is silent (" << describe (expectedStarts) << ")";

        for (const auto& style : styles)
        {
            const auto got = render (style, situation, blocks);
            const auto gotStarts = phraseStarts (got);

            // One detection window apart at most: a host's rounding may tip a start into the
            // next window, never further.
            bool same = gotStarts.size() == expectedStarts.size();

            for (size_t i = 0; same && i < gotStarts.size(); ++i)
                same = std::abs ((double) gotStarts[i] - (double) expectedStarts[i]) <= 64.0;

            EXPECT_TRUE (same) << situation.name << ", " << style.name << ": phrases start at "
                               << describe (gotStarts) << "instead of " << describe (expectedStarts);
        }
    }
}

// Ardour puts its position first in each block and the block's other events after it. The plugin
// reads positions itself and hands its framework the rest: a key, a parameter change and a request
// behind a position must all still arrive. With the transport stopped only the key makes a sound.
TEST (TransportStyles, EventsBehindAnArdourPositionStillArrive)
{
    for (const bool withKey : { false, true })
    {
        auto instance = newInstance (kRate, kBlock);
        Transport host;
        host.setSampleRate (kRate);
        host.setStyle (false, 1920);
        host.locate (2.5);
        host.stop();

        double energy = 0.0;

        for (int b = 0; b < blockAt (0.5); ++b)
        {
            instance->position (0, host.position());

            if (b == 4)
            {
                if (withKey)
                    instance->noteOn (0, 57, 100);

                instance->setParameter (0, "gate", 0.3f);
                instance->requestParameters (100, "gate");
            }

            instance->run (kBlock);

            for (uint32_t i = 0; i < kBlock; ++i)
                energy += (double) instance->output (0)[i] * instance->output (0)[i];

            if (b == 4)
            {
                const auto told = instance->outputParameterChanges();
                ASSERT_EQ (told.size(), 1u) << "the request for gate behind the position";
                EXPECT_EQ (told[0].id, "gate");
                EXPECT_NEAR (told[0].value, 0.3f, 1e-6f) << "the change of gate behind the position";
            }
        }

        if (withKey)
            EXPECT_GT (energy, 1e-3) << "the key behind the position";
        else
            EXPECT_EQ (energy, 0.0) << "stopped without a key";
    }
}

} // namespace
} // namespace morvanta::lv2test
