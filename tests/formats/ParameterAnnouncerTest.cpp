// The LV2 entry's parameter announcer over the real processor's parameters: patch:Set messages in
// the parameters' own units after the framework's output, patch:Get answered, and a small output
// buffer spreading the values over blocks without losing one.

#include "formats/lv2/Lv2ParameterAnnouncer.h"

#include "../support/AllocationCounter.h"
#include "AtomKit.h"
#include "params/ParamTable.h"
#include "processor/MorvantaProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

using morvanta::kNumParams;
using morvanta::paramDefs;

constexpr uint32_t kMessage = 72;               // one patch:Set event, padded
constexpr uint32_t kEmpty = 8;                  // a sequence body without events
constexpr int64_t kFrameworkEventTime = 200;

struct Announced
{
    std::string id;
    float value;
    int64_t frame;
};

struct AnnouncerFixture : ::testing::Test
{
    atomkit::UridMap map;
    MorvantaProcessor processor;
    const std::string prefix = JucePlugin_LV2URI ":";
    morvanta::ParameterAnnouncer announcer { map.feature, processor.getParameters(), prefix.c_str() };
    std::vector<uint64_t> words = std::vector<uint64_t> (64 * 1024 / 8);

    LV2_Atom_Sequence* output() { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }

    // The output as the framework leaves it after its run: a sequence holding one event of its own,
    // in a buffer of which the host offered `capacity` bytes.
    std::vector<Announced> block (uint32_t capacity, const LV2_Atom_Sequence* input = nullptr)
    {
        std::fill (words.begin(), words.end(), 0);
        auto* seq = output();
        seq->atom.type = map.map (LV2_ATOM__Sequence);
        seq->atom.size = kEmpty + (uint32_t) sizeof (LV2_Atom_Event) + 8;
        auto* own = reinterpret_cast<LV2_Atom_Event*> (seq + 1);
        own->time.frames = kFrameworkEventTime;
        own->body = { 4, map.map (LV2_ATOM__Int) };

        if (input != nullptr)
            atomkit::forEachEvent (input, [this] (const LV2_Atom_Event* e) { announcer.readRequest (e); });

        announcer.write (seq, capacity);
        return announcedIn (seq);
    }

    std::vector<Announced> block() { return block (64 * 1024 - 8); }

    std::vector<Announced> announcedIn (const LV2_Atom_Sequence* seq)
    {
        std::vector<Announced> out;
        const auto events = atomkit::eventsOf (seq);
        EXPECT_FALSE (events.empty());

        if (events.empty())
            return out;

        // The framework's own event stays first, as it was.
        EXPECT_EQ (events[0].frame, kFrameworkEventTime);
        EXPECT_EQ (events[0].type, map.map (LV2_ATOM__Int));

        for (size_t i = 1; i < events.size(); ++i)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (events[i].atom);
            EXPECT_EQ (events[i].type, map.map (LV2_ATOM__Object));
            EXPECT_EQ (object->body.otype, map.map (LV2_PATCH__Set));

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, map.map (LV2_PATCH__property), &property, map.map (LV2_PATCH__value), &value, 0);

            if (property == nullptr || value == nullptr || property->type != map.map (LV2_ATOM__URID)
                || value->type != map.map (LV2_ATOM__Float))
            {
                ADD_FAILURE() << "a patch:Set without a URID property and a float value";
                continue;
            }

            auto uri = map.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            EXPECT_EQ (uri.rfind (prefix, 0), 0u) << uri;
            out.push_back ({ uri.substr (prefix.size()), reinterpret_cast<const LV2_Atom_Float*> (value)->body,
                             events[i].frame });
        }

        return out;
    }

    static std::vector<std::string> idsOf (const std::vector<Announced>& announced)
    {
        std::vector<std::string> ids;

        for (const auto& a : announced)
            ids.push_back (a.id);

        return ids;
    }

    static std::vector<std::string> allIds()
    {
        std::vector<std::string> ids;

        for (int i = 0; i < kNumParams; ++i)
            ids.push_back (paramDefs()[i].id);

        return ids;
    }
};

TEST_F (AnnouncerFixture, EveryValueAfterInstantiationInItsOwnUnits)
{
    const auto announced = block();
    ASSERT_EQ (idsOf (announced), allIds());

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& def = paramDefs()[i];
        SCOPED_TRACE (def.id);
        // A new instance holds its first preset; the tree keeps each value in its own units.
        const float held = processor.apvts.getRawParameterValue (def.id)->load();
        EXPECT_NEAR (announced[(size_t) i].value, held, 1.0e-4 * (def.maxValue - def.minValue));
        EXPECT_EQ (announced[(size_t) i].frame, kFrameworkEventTime) << "after the framework's last event";
    }

    EXPECT_TRUE (block().empty()) << "each value once";
}

// A host that offers a little room each block hears every value in time, once, in order.
TEST_F (AnnouncerFixture, ASmallOutputSpreadsTheValuesOverBlocks)
{
    // Too little for a single message: nothing goes, nothing is lost.
    EXPECT_TRUE (block (kEmpty + 24 + kMessage - 1).empty());
    EXPECT_EQ (output()->atom.size, kEmpty + 24) << "the framework's output untouched";

    std::vector<std::string> heard;
    int blocks = 0;

    for (; blocks < 100; ++blocks)
    {
        const auto announced = block (kEmpty + 24 + 3 * kMessage + kMessage - 1);
        ASSERT_LE (announced.size(), 3u);

        if (announced.empty())
            break;

        for (const auto& a : announced)
            heard.push_back (a.id);
    }

    EXPECT_EQ (heard, allIds());
    EXPECT_EQ (blocks, (kNumParams + 2) / 3);
}

TEST_F (AnnouncerFixture, PatchGetIsAnswered)
{
    block(); // what instantiation made due

    const auto uri = [this] (const char* id) { return prefix + id; };
    const struct
    {
        const char* what;
        std::vector<std::string> requested; // empty string: patch:Get without a property
        std::vector<std::string> expected;
    } cases[] {
        { "one parameter", { uri ("vol") }, { "vol" } },
        { "two in one block, answered in the parameters' order", { uri ("vol"), uri ("root") }, { "root", "vol" } },
        { "all of them", { "" }, allIds() },
        { "an unknown property", { uri ("nosuchparameter") }, {} },
        { "not one of ours", { "http://example.org/other:vol" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        atomkit::SequenceWriter input (map);
        input.midi (0, { 0x90, 60, 100 });

        for (const auto& r : c.requested)
            input.patchGet (1, r.empty() ? nullptr : r.c_str());

        EXPECT_EQ (idsOf (block (64 * 1024 - 8, input.get())), c.expected);
        EXPECT_TRUE (block().empty());
    }

    // A patch:Set from the host asks for nothing back.
    atomkit::SequenceWriter set (map);
    set.object (0, LV2_PATCH__Set, { { LV2_PATCH__value, atomkit::Property::Float, 1 } });
    EXPECT_TRUE (block (64 * 1024 - 8, set.get()).empty());
}

TEST_F (AnnouncerFixture, AValueSetSinceIsAnnouncedInItsOwnUnits)
{
    block();

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& def = paramDefs()[i];
        SCOPED_TRACE (def.id);
        auto* param = processor.apvts.getParameter (def.id);
        ASSERT_NE (param, nullptr);
        const float wanted = param->convertFrom0to1 (0.3f);
        param->setValueNotifyingHost (0.3f);

        atomkit::SequenceWriter input (map);
        input.patchGet (0, (prefix + def.id).c_str());
        const auto announced = block (64 * 1024 - 8, input.get());
        ASSERT_EQ (announced.size(), 1u);
        EXPECT_NEAR (announced[0].value, wanted, 1.0e-4 * (def.maxValue - def.minValue));
        EXPECT_GE (announced[0].value, def.minValue);
        EXPECT_LE (announced[0].value, def.maxValue);
    }
}

// A restore or preset change asks from the message thread; the audio thread answers.
TEST_F (AnnouncerFixture, RequestAllFromAnotherThread)
{
    block();
    std::thread ([this] { announcer.requestAll(); }).join();
    EXPECT_EQ (idsOf (block()), allIds());
    EXPECT_TRUE (block().empty());
}

// An output the framework did not write as a sequence, or that claims more than the host offered,
// gets nothing; the values wait for a proper one.
TEST_F (AnnouncerFixture, OutputsNotAsTheHostOfferedThemAreLeftAlone)
{
    auto* seq = output();
    seq->atom.type = map.map (LV2_ATOM__Chunk);
    seq->atom.size = 4096;
    announcer.write (seq, 4096);
    EXPECT_EQ (seq->atom.type, map.map (LV2_ATOM__Chunk));
    EXPECT_EQ (seq->atom.size, 4096u);

    seq->atom.type = map.map (LV2_ATOM__Sequence);
    seq->atom.size = kEmpty + 4096;
    announcer.write (seq, 4096);
    EXPECT_EQ (seq->atom.size, kEmpty + 4096);

    announcer.write (nullptr, 4096);
    EXPECT_EQ (idsOf (block()), allIds());
}

TEST_F (AnnouncerFixture, AnsweringAllocatesNothing)
{
    atomkit::SequenceWriter input (map);
    input.patchGet (0, nullptr);
    input.patchGet (1, (prefix + "vol").c_str());

    block (kEmpty + 24 + 5 * kMessage);
    auto* seq = output();
    alloccount::Counts counts;

    {
        alloccount::ScopedAllocationCount scope;
        atomkit::forEachEvent (input.get(), [this] (const LV2_Atom_Event* e) { announcer.readRequest (e); });
        announcer.requestAll();
        announcer.write (seq, 64 * 1024 - 8);
        counts = scope.counts();
    }

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (announcedIn (seq).size(), 5u + (size_t) kNumParams);
}

} // namespace
