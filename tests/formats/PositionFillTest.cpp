// The LV2 entry's position fill: a time:Position given by bar and beat in the bar gets its
// time:beat in quarter notes, and everything else reaches the framework byte for byte.

#include "formats/lv2/Lv2PositionFill.h"

#include "../support/AllocationCounter.h"
#include "AtomKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using atomkit::Property;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FillFixture : ::testing::Test
{
    atomkit::UridMap map;
    morvanta::PositionFill fill { map.feature, 64 * 1024 };

    // The object's atom without any time:beat it was given; the fill appends its own last.
    static std::vector<uint8_t> objectBytes (const LV2_Atom* atom, uint32_t size)
    {
        const auto* b = reinterpret_cast<const uint8_t*> (atom + 1);
        return { b, b + size };
    }
};

struct BarCase
{
    const char* what;
    std::vector<Property> position;
    double beat;
};

TEST_F (FillFixture, BarAndBeatInTheBarBecomeQuarterNotes)
{
    // Ardour rounds the beat in the bar down to 1/1920 and sends it as a float.
    const double ardourBarBeat = (double) (float) (std::floor (2.3456 * 1920.0) / 1920.0);

    const BarCase cases[] {
        { "4/4 as Ardour and jalv type it",
          { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1.5 },
            { LV2_TIME__beatsPerBar, Property::Float, 4 }, { LV2_TIME__beatUnit, Property::Int, 4 } }, 9.5 },
        { "6/8: bars and beats count in eighths",
          { { LV2_TIME__bar, Property::Long, 1 }, { LV2_TIME__barBeat, Property::Float, 3 },
            { LV2_TIME__beatsPerBar, Property::Float, 6 }, { LV2_TIME__beatUnit, Property::Int, 8 } }, 4.5 },
        { "2/2: in halves",
          { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1 },
            { LV2_TIME__beatsPerBar, Property::Float, 2 }, { LV2_TIME__beatUnit, Property::Int, 2 } }, 10.0 },
        { "no beat unit: quarters",
          { { LV2_TIME__bar, Property::Long, 4 }, { LV2_TIME__barBeat, Property::Float, 0.25 },
            { LV2_TIME__beatsPerBar, Property::Float, 3 } }, 12.25 },
        { "a senseless beat unit: quarters",
          { { LV2_TIME__bar, Property::Long, 1 }, { LV2_TIME__barBeat, Property::Float, 0.5 },
            { LV2_TIME__beatsPerBar, Property::Float, 4 }, { LV2_TIME__beatUnit, Property::Int, 0 } }, 4.5 },
        { "other number types",
          { { LV2_TIME__bar, Property::Double, 3 }, { LV2_TIME__barBeat, Property::Double, 0.75 },
            { LV2_TIME__beatsPerBar, Property::Int, 4 }, { LV2_TIME__beatUnit, Property::Long, 4 } }, 12.75 },
        { "Ardour's rounded beat kept exactly as sent",
          { { LV2_TIME__bar, Property::Long, 7 }, { LV2_TIME__barBeat, Property::Float, ardourBarBeat },
            { LV2_TIME__beatsPerBar, Property::Float, 4 }, { LV2_TIME__beatUnit, Property::Int, 4 } },
          28.0 + ardourBarBeat },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto withSpeed = c.position;
        withSpeed.push_back ({ LV2_TIME__speed, Property::Float, 1 });

        atomkit::SequenceWriter host (map);
        host.midi (0, { 0x90, 60, 100 });
        host.object (5, LV2_TIME__Position, withSpeed);
        host.midi (9, { 0x80, 60, 0 });
        const auto before = host.bytes();

        const auto* out = fill.process (host.get());
        ASSERT_NE (out, host.get());
        EXPECT_EQ (host.bytes(), before) << "the host's sequence is read, never written";

        const auto in = atomkit::eventsOf (host.get());
        const auto events = atomkit::eventsOf (out);
        ASSERT_EQ (events.size(), 3u);

        for (size_t i : { 0u, 2u })
        {
            EXPECT_EQ (events[i].frame, in[i].frame);
            ASSERT_EQ (events[i].atom->size, in[i].atom->size);
            EXPECT_EQ (std::memcmp (events[i].atom, in[i].atom, sizeof (LV2_Atom) + in[i].atom->size), 0);
        }

        EXPECT_EQ (events[1].frame, 5);
        double beat = 0.0;
        ASSERT_TRUE (atomkit::numberOf (map, events[1].atom, LV2_TIME__beat, beat));
        EXPECT_DOUBLE_EQ (beat, c.beat);

        // The host's properties stay as they were, the beat appended after them.
        const uint32_t hostSize = in[1].atom->size;
        EXPECT_EQ (events[1].atom->size, hostSize + 24);
        EXPECT_EQ (objectBytes (events[1].atom, hostSize), objectBytes (in[1].atom, hostSize));
    }
}

TEST_F (FillFixture, PositionsThatGiveNoBeatOrHaveOneAreLeftAlone)
{
    const BarCase cases[] {
        { "time:beat given: even beside a bar that disagrees",
          { { LV2_TIME__beat, Property::Double, 33 }, { LV2_TIME__bar, Property::Long, 2 },
            { LV2_TIME__barBeat, Property::Float, 1 }, { LV2_TIME__beatsPerBar, Property::Float, 4 } }, 0 },
        { "no bar",
          { { LV2_TIME__barBeat, Property::Float, 1.5 }, { LV2_TIME__beatsPerBar, Property::Float, 4 },
            { LV2_TIME__beatsPerMinute, Property::Float, 120 } }, 0 },
        { "no beat in the bar",
          { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__beatsPerBar, Property::Float, 4 } }, 0 },
        { "no meter",
          { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1 } }, 0 },
        { "a meter of no beats",
          { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1 },
            { LV2_TIME__beatsPerBar, Property::Float, 0 } }, 0 },
        { "a beat in the bar that is no number",
          { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Double, kNaN },
            { LV2_TIME__beatsPerBar, Property::Float, 4 } }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        atomkit::SequenceWriter host (map);
        host.midi (0, { 0x90, 60, 100 });
        host.object (3, LV2_TIME__Position, c.position);
        EXPECT_EQ (fill.process (host.get()), host.get());
    }

    // Not a position: the same keys in a patch:Set are none of the fill's business.
    atomkit::SequenceWriter other (map);
    other.object (0, LV2_PATCH__Set, { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1 },
                                       { LV2_TIME__beatsPerBar, Property::Float, 4 } });
    EXPECT_EQ (fill.process (other.get()), other.get());

    EXPECT_EQ (fill.process (nullptr), nullptr);
}

TEST_F (FillFixture, EveryPositionOfABlockIsFilled)
{
    atomkit::SequenceWriter host (map);
    const std::vector<Property> meter { { LV2_TIME__beatsPerBar, Property::Float, 4 }, { LV2_TIME__beatUnit, Property::Int, 4 } };
    auto first = meter, second = meter;
    first.push_back ({ LV2_TIME__bar, Property::Long, 0 });
    first.push_back ({ LV2_TIME__barBeat, Property::Float, 3.5 });
    second.push_back ({ LV2_TIME__bar, Property::Long, 5 });
    second.push_back ({ LV2_TIME__barBeat, Property::Float, 0 });
    host.object (0, LV2_TIME__Position, first);
    host.object (128, LV2_TIME__Position, second); // a relocation within the block

    const auto events = atomkit::eventsOf (fill.process (host.get()));
    ASSERT_EQ (events.size(), 2u);
    double a = 0.0, b = 0.0;
    ASSERT_TRUE (atomkit::numberOf (map, events[0].atom, LV2_TIME__beat, a));
    ASSERT_TRUE (atomkit::numberOf (map, events[1].atom, LV2_TIME__beat, b));
    EXPECT_DOUBLE_EQ (a, 3.5);
    EXPECT_DOUBLE_EQ (b, 20.0);
    EXPECT_EQ (events[1].frame, 128);
}

// A copy that would not fit hands the host's sequence on unchanged: no worse than without the fill.
TEST_F (FillFixture, TooSmallACopyPassesTheHostSequenceOn)
{
    const std::vector<Property> position { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1 },
                                           { LV2_TIME__beatsPerBar, Property::Float, 4 } };

    for (uint32_t capacity : { 0u, 8u, 64u, 120u })
    {
        SCOPED_TRACE (capacity);
        morvanta::PositionFill small (map.feature, capacity);
        atomkit::SequenceWriter host (map);
        host.midi (0, { 0x90, 60, 100 });
        host.object (1, LV2_TIME__Position, position);
        ASSERT_GT (host.get()->atom.size + 24 + sizeof (LV2_Atom), capacity);
        EXPECT_EQ (small.process (host.get()), host.get());
    }
}

// A damaged sequence ends where it stops making sense, as a host's reader would take it.
TEST_F (FillFixture, ADamagedEventEndsTheCopy)
{
    atomkit::SequenceWriter host (map);
    host.object (0, LV2_TIME__Position, { { LV2_TIME__bar, Property::Long, 1 }, { LV2_TIME__barBeat, Property::Float, 2 },
                                          { LV2_TIME__beatsPerBar, Property::Float, 4 } });
    host.midi (4, { 0x90, 60, 100 });
    host.midi (8, { 0x80, 60, 0 });

    // The second event claims more than the sequence holds.
    auto* damaged = const_cast<LV2_Atom*> (atomkit::eventsOf (host.get())[1].atom);
    damaged->size = 1u << 20;

    const auto events = atomkit::eventsOf (fill.process (host.get()));
    ASSERT_EQ (events.size(), 1u);
    double beat = 0.0;
    ASSERT_TRUE (atomkit::numberOf (map, events[0].atom, LV2_TIME__beat, beat));
    EXPECT_DOUBLE_EQ (beat, 6.0);

    // A sequence too short for its own header is handed on as it is.
    LV2_Atom_Sequence stub {};
    stub.atom.size = 4;
    stub.atom.type = map.map (LV2_ATOM__Sequence);
    EXPECT_EQ (fill.process (&stub), &stub);
}

TEST_F (FillFixture, FillingAllocatesNothing)
{
    atomkit::SequenceWriter host (map);

    for (int i = 0; i < 20; ++i)
    {
        host.midi (i * 10, { 0x90, 60, 100 });
        host.object (i * 10 + 1, LV2_TIME__Position, { { LV2_TIME__bar, Property::Long, (double) i },
                                                       { LV2_TIME__barBeat, Property::Float, 0.5 },
                                                       { LV2_TIME__beatsPerBar, Property::Float, 4 } });
    }

    const LV2_Atom_Sequence* out = nullptr;
    alloccount::Counts counts;

    {
        alloccount::ScopedAllocationCount scope;
        out = fill.process (host.get());
        counts = scope.counts();
    }

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (atomkit::eventsOf (out).size(), 40u);
}

} // namespace
