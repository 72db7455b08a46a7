// The LV2 entry's play head: it reads each block's time:Position as the framework would, with the
// quarter-note beat that bar and beat in the bar give when time:beat is missing, and hands the
// framework every other event byte for byte.

#include "formats/lv2/Lv2PositionFill.h"

#include "../support/AllocationCounter.h"
#include "AtomKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace
{

using atomkit::Property;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FillFixture : ::testing::Test
{
    static constexpr double kRate = 48000.0;

    atomkit::UridMap map;
    morvanta::PositionFill fill { map.feature, 64 * 1024, kRate };
    std::vector<const LV2_Atom_Event*> others;

    const LV2_Atom_Sequence* process (morvanta::PositionFill& f, const LV2_Atom_Sequence* host)
    {
        others.clear();
        return f.process (host, [this] (const LV2_Atom_Event* e) { others.push_back (e); });
    }

    const LV2_Atom_Sequence* process (const LV2_Atom_Sequence* host) { return process (fill, host); }

    // The beat the processor will see, if any.
    std::optional<double> beat() const
    {
        const auto info = fill.getPosition();

        if (! info.hasValue() || ! info->getPpqPosition().hasValue())
            return std::nullopt;

        return *info->getPpqPosition();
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

        const auto* out = process (host.get());
        ASSERT_NE (out, host.get());
        EXPECT_EQ (host.bytes(), before) << "the host's sequence is read, never written";
        EXPECT_EQ (beat(), c.beat);

        // The framework gets the rest byte for byte, and so does the entry's other reader.
        const auto in = atomkit::eventsOf (host.get());
        const auto events = atomkit::eventsOf (out);
        ASSERT_EQ (events.size(), 2u);
        ASSERT_EQ (others.size(), 2u);

        for (size_t i : { 0u, 1u })
        {
            const auto& original = in[i == 0 ? 0 : 2];
            EXPECT_EQ (events[i].frame, original.frame);
            EXPECT_EQ (others[i]->time.frames, original.frame);
            ASSERT_EQ (events[i].atom->size, original.atom->size);
            EXPECT_EQ (std::memcmp (events[i].atom, original.atom, sizeof (LV2_Atom) + original.atom->size), 0);
        }
    }
}

// The rest of what the framework's own reader takes from a position.
TEST_F (FillFixture, WhatTheFrameworkWouldHaveRead)
{
    atomkit::SequenceWriter host (map);
    host.object (0, LV2_TIME__Position, { { LV2_TIME__frame, Property::Long, 96000 }, { LV2_TIME__speed, Property::Float, 1 },
                                          { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1 },
                                          { LV2_TIME__beatUnit, Property::Int, 8 }, { LV2_TIME__beatsPerBar, Property::Float, 6 },
                                          { LV2_TIME__beatsPerMinute, Property::Float, 90 } });
    process (host.get());

    const auto info = fill.getPosition();
    ASSERT_TRUE (info.hasValue());
    EXPECT_EQ (info->getTimeInSamples(), juce::Optional<int64_t> (96000));
    EXPECT_EQ (info->getTimeInSeconds(), juce::Optional<double> (2.0));
    EXPECT_EQ (info->getBpm(), juce::Optional<double> (90.0));
    EXPECT_TRUE (info->getIsPlaying());
    EXPECT_EQ (info->getBarCount(), juce::Optional<int64_t> (2));
    ASSERT_TRUE (info->getTimeSignature().hasValue());
    EXPECT_EQ (info->getTimeSignature()->numerator, 6);
    EXPECT_EQ (info->getTimeSignature()->denominator, 8);
    EXPECT_EQ (beat(), 6.5);
}

TEST_F (FillFixture, PositionsThatGiveNoBeatOrHaveOne)
{
    const BarCase cases[] {
        { "time:beat given: it counts, even beside a bar that disagrees",
          { { LV2_TIME__beat, Property::Double, 33 }, { LV2_TIME__bar, Property::Long, 2 },
            { LV2_TIME__barBeat, Property::Float, 1 }, { LV2_TIME__beatsPerBar, Property::Float, 4 } }, 33 },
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
        const auto events = atomkit::eventsOf (process (host.get()));
        ASSERT_TRUE (fill.getPosition().hasValue()) << "a position all the same";
        EXPECT_EQ (beat(), c.beat == 0 ? std::nullopt : std::optional<double> (c.beat));
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].type, map.map (LV2_MIDI__MidiEvent));
    }

    // Not a position: the same keys in a patch:Set are none of the play head's business.
    atomkit::SequenceWriter other (map);
    other.object (0, LV2_PATCH__Set, { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1 },
                                       { LV2_TIME__beatsPerBar, Property::Float, 4 } });
    EXPECT_EQ (process (other.get()), other.get());
    EXPECT_FALSE (fill.getPosition().hasValue());
    EXPECT_EQ (others.size(), 1u);

    EXPECT_EQ (process (nullptr), nullptr);
    EXPECT_FALSE (fill.getPosition().hasValue());
}

// As in the framework's reader, the last position of a block counts; a block without one has none.
TEST_F (FillFixture, TheLastPositionOfABlockCounts)
{
    atomkit::SequenceWriter host (map);
    const std::vector<Property> meter { { LV2_TIME__beatsPerBar, Property::Float, 4 }, { LV2_TIME__beatUnit, Property::Int, 4 } };
    auto first = meter, second = meter;
    first.push_back ({ LV2_TIME__bar, Property::Long, 0 });
    first.push_back ({ LV2_TIME__barBeat, Property::Float, 3.5 });
    second.push_back ({ LV2_TIME__bar, Property::Long, 5 });
    second.push_back ({ LV2_TIME__barBeat, Property::Float, 0 });
    host.object (0, LV2_TIME__Position, first);
    host.midi (64, { 0x90, 60, 100 });
    host.object (128, LV2_TIME__Position, second); // a relocation within the block

    const auto events = atomkit::eventsOf (process (host.get()));
    EXPECT_EQ (beat(), 20.0);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].frame, 64);

    atomkit::SequenceWriter next (map);
    next.midi (0, { 0x80, 60, 0 });
    EXPECT_EQ (process (next.get()), next.get());
    EXPECT_FALSE (fill.getPosition().hasValue());
}

// A copy that would not fit hands the host's sequence on whole, its position read all the same.
TEST_F (FillFixture, TooSmallACopyPassesTheHostSequenceOn)
{
    const std::vector<Property> position { { LV2_TIME__bar, Property::Long, 2 }, { LV2_TIME__barBeat, Property::Float, 1 },
                                           { LV2_TIME__beatsPerBar, Property::Float, 4 } };

    for (uint32_t capacity : { 0u, 8u, 64u, 120u })
    {
        SCOPED_TRACE (capacity);
        morvanta::PositionFill small (map.feature, capacity, kRate);
        atomkit::SequenceWriter host (map);
        host.object (0, LV2_TIME__Position, position);
        host.midi (1, std::vector<uint8_t> (100, 0xf8));
        ASSERT_GT (host.get()->atom.size + sizeof (LV2_Atom) - 104, capacity);
        EXPECT_EQ (process (small, host.get()), host.get());
        ASSERT_TRUE (small.getPosition().hasValue());
        EXPECT_EQ (small.getPosition()->getPpqPosition(), juce::Optional<double> (9.0));
    }
}

// A damaged sequence ends where it stops making sense, as a host's reader would take it.
TEST_F (FillFixture, ADamagedEventEndsTheWalk)
{
    atomkit::SequenceWriter host (map);
    host.object (0, LV2_TIME__Position, { { LV2_TIME__bar, Property::Long, 1 }, { LV2_TIME__barBeat, Property::Float, 2 },
                                          { LV2_TIME__beatsPerBar, Property::Float, 4 } });
    host.midi (4, { 0x90, 60, 100 });
    host.midi (8, { 0x80, 60, 0 });

    // The second event claims more than the sequence holds.
    auto* damaged = const_cast<LV2_Atom*> (atomkit::eventsOf (host.get())[1].atom);
    damaged->size = 1u << 20;

    const auto events = atomkit::eventsOf (process (host.get()));
    EXPECT_TRUE (events.empty());
    EXPECT_EQ (beat(), 6.0);

    // A sequence too short for its own header is handed on as it is.
    LV2_Atom_Sequence stub {};
    stub.atom.size = 4;
    stub.atom.type = map.map (LV2_ATOM__Sequence);
    EXPECT_EQ (process (&stub), &stub);
}

TEST_F (FillFixture, ReadingAllocatesNothing)
{
    atomkit::SequenceWriter host (map);

    for (int i = 0; i < 20; ++i)
    {
        host.midi (i * 10, { 0x90, 60, 100 });
        host.object (i * 10 + 1, LV2_TIME__Position, { { LV2_TIME__bar, Property::Long, (double) i },
                                                       { LV2_TIME__barBeat, Property::Float, 0.5 },
                                                       { LV2_TIME__beatsPerBar, Property::Float, 4 } });
    }

    others.reserve (64);
    const LV2_Atom_Sequence* out = nullptr;
    alloccount::Counts counts;

    {
        alloccount::ScopedAllocationCount scope;
        out = fill.process (host.get(), [] (const LV2_Atom_Event*) {});
        counts = scope.counts();
    }

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (atomkit::eventsOf (out).size(), 20u);
    EXPECT_EQ (beat(), 76.5);
}

} // namespace
