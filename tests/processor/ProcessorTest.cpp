#include "../support/AllocationCounter.h"
#include "../support/ParamsWith.h"
#include "../support/ProcessorHarness.h"
#include "../support/Utf8.h"

#include "params/Presets.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace morvanta;

namespace
{

bool same (const Phrase& a, const Phrase& b)
{
    return std::memcmp (&a, &b, sizeof (Phrase)) == 0;
}

} // namespace

TEST (ParamsSnapshot, ConvertsToOwnUnits)
{
    EXPECT_FALSE (paramsWith ({}).english);
    EXPECT_TRUE (paramsWith ({ { P::lang, 1 } }).english);
    EXPECT_TRUE (paramsWith ({ { P::lang, 0.5f } }).english);   // halves away from zero
    EXPECT_FALSE (paramsWith ({ { P::lang, 0.49f } }).english);

    EXPECT_FALSE (paramsWith ({ { P::frys, 0.5f } }).frys);
    EXPECT_TRUE (paramsWith ({ { P::frys, 0.51f } }).frys);

    EXPECT_EQ (paramsWith ({ { P::hits, 4.5f } }).hits, 5);
    EXPECT_EQ (paramsWith ({ { P::oct, -1.5f } }).oct, -2);
    EXPECT_EQ (paramsWith ({ { P::oct, -1.49f } }).oct, -1);
    EXPECT_EQ (paramsWith ({ { P::root, 61 } }).root, 61);

    EXPECT_FLOAT_EQ (paramsWith ({ { P::vol, -24 } }).volGain, std::pow (10.0f, -1.2f));
    EXPECT_FLOAT_EQ (paramsWith ({ { P::vol, 0 } }).volGain, 1.0f);
    EXPECT_FLOAT_EQ (paramsWith ({ { P::vol, 12 } }).volGain, std::pow (10.0f, 0.6f));

    EXPECT_FLOAT_EQ (paramsWith ({}).flfoBeats, 1.0f);     // "1/4"
    EXPECT_FLOAT_EQ (paramsWith ({ { P::flfodiv, 0 } }).flfoBeats, 16.0f);
    EXPECT_FLOAT_EQ (paramsWith ({}).ekoBeats, 0.75f);     // "1/8 punkt"
    EXPECT_FLOAT_EQ (paramsWith ({ { P::ekodiv, 5 } }).ekoBeats, 1.0f / 3.0f);

    // Continuous values pass through in their own units, never normalised.
    EXPECT_FLOAT_EQ (paramsWith ({ { P::react, 120 } }).react, 120.0f);
    EXPECT_FLOAT_EQ (paramsWith ({ { P::formant, -8 } }).formant, -8.0f);
}

TEST (ParamsSnapshot, ProcessorReadsTheLiveParameters)
{
    MorvantaProcessor p;
    auto* react = p.apvts.getParameter ("react");
    react->setValueNotifyingHost (react->convertTo0to1 (120.0f));

    const std::atomic<float>* raw[kNumParams] {};

    for (int i = 0; i < kNumParams; ++i)
        raw[i] = p.apvts.getRawParameterValue (paramDefs()[i].id);

    const auto s = snapshotParams (raw);
    EXPECT_NEAR (s.react, 120.0f, 1e-3f);
    EXPECT_EQ (s.root, 45);   // from the first preset
}

TEST (Processor, IdentityAndBuses)
{
    MorvantaProcessor p;
    EXPECT_EQ (p.getName(), "MORVANTA");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_TRUE (std::isinf (p.getTailLengthSeconds()));
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String::fromUTF8 ("Ing\xc3\xa5ng"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    const struct { Set in; Set out; bool hasInput; bool ok; } cases[] {
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::stereo(), true, true },
        { Set::disabled(), Set::stereo(), true, true },
        { {}, Set::stereo(), false, true },
        { Set::stereo(), Set::mono(), true, false },
        { Set::create5point1(), Set::stereo(), true, false },
        { Set::stereo(), Set::create5point1(), true, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        if (c.hasInput)
            layout.inputBuses.add (c.in);

        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, LatencyIsTheLimiterLookAhead)
{
    const struct { double rate; int latency; } cases[] { { 44100, 66 }, { 48000, 72 }, { 22050, 33 }, { 96000, 144 }, { 192000, 288 } };
    MorvantaProcessor p;

    for (const auto& c : cases)
    {
        p.prepareToPlay (c.rate, 256);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate;
    }
}

TEST (Processor, ProgramsFollowThePresetList)
{
    MorvantaProcessor p;
    const int n = (int) factoryPresets().size();
    EXPECT_EQ (p.getNumPrograms(), n);
    EXPECT_EQ (p.getProgramName (0), juce::String::fromUTF8 ("ROBOT - Verkm\xc3\xa4staren"));
    EXPECT_EQ (p.getProgramName (n - 1), factoryPresets().back().group + " - " + factoryPresets().back().name);
    EXPECT_EQ (p.getProgramName (n), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (2);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    p.currentPreset = -1;
    EXPECT_EQ (p.getCurrentProgram(), 0);

    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getProgramName (0), juce::String::fromUTF8 ("ROBOT - Verkm\xc3\xa4staren"));
}

// A new phrase is taken over at the start of the next block, without allocating. While the message
// thread holds the lock the audio thread does not wait: it plays on with the old phrase and takes
// the new one at a later block. Contention itself is proven in the threading tests.
TEST (Processor, PhraseHandOffNeitherBlocksNorAllocates)
{
    MorvantaProcessor p;
    BlockRunner run (p);
    run.run (64);
    EXPECT_FALSE (p.isPhrasePending());
    const auto before = std::make_unique<Phrase> (p.getAudioPhrase());

    p.setText (utf8 ("K\xc3\xa4nn basen - HELA natten!"), false);
    EXPECT_TRUE (p.isPhrasePending());
    alloccount::Counts busyBlock, nextBlock;

    {
        const juce::SpinLock::ScopedLockType busy (p.getPhraseLock());
        std::thread audio ([&]
        {
            alloccount::ScopedAllocationCount scope;
            run.run (64);
            busyBlock = scope.counts();
        });
        audio.join();
        EXPECT_TRUE (same (p.getAudioPhrase(), *before));
        EXPECT_TRUE (p.isPhrasePending());
    }

    {
        alloccount::ScopedAllocationCount scope;
        run.run (64);
        nextBlock = scope.counts();
    }

    EXPECT_EQ (busyBlock.allocations + busyBlock.frees, 0);
    EXPECT_EQ (nextBlock.allocations + nextBlock.frees, 0);
    EXPECT_FALSE (p.isPhrasePending());
    EXPECT_TRUE (same (p.getAudioPhrase(), p.getScratchPhrase()));
    EXPECT_FALSE (same (p.getAudioPhrase(), *before));
    EXPECT_GT (p.getAudioPhrase().numSyllables, 0);
}

// ANSLAG at its default leaves velocity without effect through the whole instrument, effects and
// limiter included: the softest and the hardest key give the same samples.
TEST (Processor, VelocityChangesNothingAtAnslagZero)
{
    std::vector<float> heard[2];

    for (const int velocity : { 1, 127 })
    {
        MorvantaProcessor p;
        BlockRunner run (p);
        run.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity), 17);
        auto& out = heard[velocity == 127 ? 1 : 0];

        for (int b = 0; b < 60; ++b)
        {
            run.run (512);
            out.insert (out.end(), run.buffer.getReadPointer (0), run.buffer.getReadPointer (0) + 512);
        }
    }

    EXPECT_GT (*std::max_element (heard[1].begin(), heard[1].end()), 0.01f);
    EXPECT_EQ (heard[0], heard[1]);
}

TEST (Processor, ZeroSampleBlockPublishesZeroMetersAndTakesMidi)
{
    MorvantaProcessor p;
    BlockRunner run (p);
    p.outputPeak = 0.5f;
    p.gainReduction = 0.5f;

    run.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    run.run (0);

    EXPECT_EQ (p.outputPeak.load(), 0.0f);
    EXPECT_EQ (p.gainReduction.load(), 0.0f);
    p.updateKeyboardDisplay();
    EXPECT_TRUE (p.keyboardState.isNoteOn (1, 60));
}

TEST (Processor, BlocksLongerThanPreparedStaySilentAndSafe)
{
    MorvantaProcessor p;
    BlockRunner run (p, 48000.0, 64);
    juce::AudioBuffer<float> big (2, 4096);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < big.getNumSamples(); ++i)
            big.setSample (ch, i, 0.25f);

    juce::MidiBuffer midi;
    p.processBlock (big, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < big.getNumSamples(); ++i)
            ASSERT_EQ (big.getSample (ch, i), 0.0f) << ch << ":" << i;
}

TEST (Processor, MonoBufferServesAsBothChannels)
{
    MorvantaProcessor p;
    BlockRunner run (p);
    juce::AudioBuffer<float> mono (1, 128);
    mono.clear();
    mono.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (mono, midi);
    EXPECT_EQ (mono.getSample (0, 3), 0.0f);
}

TEST (Processor, TransportContinuesBetweenHostReports)
{
    MorvantaProcessor p;
    ScriptedPlayHead head;
    p.setPlayHead (&head);
    BlockRunner run (p, 48000.0, 480);

    // Never reported: 120 BPM, beat 0, stopped.
    run.run (480);
    EXPECT_EQ (p.lastTransport().bpm, 120.0);
    EXPECT_EQ (p.lastTransport().beat, 0.0);
    EXPECT_FALSE (p.lastTransport().playing);

    head.reportOnce (150.0, 8.0, true);
    run.run (480);
    EXPECT_EQ (p.lastTransport().bpm, 150.0);
    EXPECT_EQ (p.lastTransport().beat, 8.0);
    EXPECT_TRUE (p.lastTransport().playing);

    // Two silent blocks of 10 ms each at 150 BPM advance 0.025 beats apiece.
    run.run (480);
    EXPECT_NEAR (p.lastTransport().beat, 8.025, 1e-9);
    run.run (240);
    EXPECT_NEAR (p.lastTransport().beat, 8.05, 1e-9);
    EXPECT_TRUE (p.lastTransport().playing);
    run.run (480);
    EXPECT_NEAR (p.lastTransport().beat, 8.0625, 1e-9);   // the 240-sample block advanced half as far

    // Stop: the position holds still until the next report.
    head.reportOnce (150.0, 9.0, false);
    run.run (480);
    run.run (480);
    EXPECT_EQ (p.lastTransport().beat, 9.0);
    EXPECT_FALSE (p.lastTransport().playing);

    // A report without tempo or position falls back field by field.
    head.reportOnce (juce::AudioPlayHead::PositionInfo {});
    run.run (480);
    EXPECT_EQ (p.lastTransport().bpm, 120.0);
    EXPECT_EQ (p.lastTransport().beat, 0.0);

    p.setPlayHead (nullptr);
}

// Ardour reports every block, its beat rounded down to 1/1920: a report within that rounding of
// where the transport rolled to keeps the exact position; a move of two ticks is a move.
TEST (Processor, RoundedHostPositionsDoNotJitter)
{
    MorvantaProcessor p;
    ScriptedPlayHead head;
    p.setPlayHead (&head);
    BlockRunner run (p, 48000.0, 256);
    const double perBlock = 256.0 * 120.0 / 60.0 / 48000.0;

    for (int b = 0; b < 50; ++b)
    {
        const double exact = 2.0 + b * perBlock;
        head.reportOnce (120.0, std::floor (exact * 1920.0) / 1920.0, true);
        run.run (256);
        ASSERT_NEAR (p.lastTransport().beat, exact, 1e-9) << "block " << b;
    }

    const double rolledOn = 2.0 + 50 * perBlock;
    head.reportOnce (120.0, rolledOn + 2.0 / 1920.0, true);
    run.run (256);
    EXPECT_EQ (p.lastTransport().beat, rolledOn + 2.0 / 1920.0);

    // A new tempo is no rounding either: its position is taken as it comes.
    head.reportOnce (90.0, 7.0001, true);
    run.run (256);
    EXPECT_EQ (p.lastTransport().beat, 7.0001);

    p.setPlayHead (nullptr);
}

TEST (Processor, DenormalsAreFlushedForTheWholeBlock)
{
    MorvantaProcessor p;
    ScriptedPlayHead head;
    unsigned int insideMode = 0;
    head.onQuery = [&] { insideMode = _mm_getcsr(); };
    p.setPlayHead (&head);
    BlockRunner run (p);

    const unsigned int before = _mm_getcsr();
    run.run (64);
    EXPECT_EQ (insideMode & 0x8040u, 0x8040u);   // flush-to-zero and denormals-are-zero
    EXPECT_EQ (_mm_getcsr(), before);
    p.setPlayHead (nullptr);
}

// Blocks of awkward sizes with keys, pitch bends, relocations and stops: none may touch the heap,
// neither with new phrases and presets handed over between blocks nor with every stage and the
// vocoder running on either modulator.
TEST (Processor, AudioThreadDoesNotAllocate)
{
    const ParamChanges everyStage {
        { P::route, 1 },   { P::bands, 40 },   { P::source, 2 },     { P::kor, 6 },      { P::kormix, 1 },
        { P::bandrytm, 0.7f }, { P::sibilans, 1 }, { P::flfo, 1 },   { P::drive, 0.5f }, { P::ring, 0.5f },
        { P::crush, 0.5f }, { P::tone, 4 },     { P::korn, 0.8f },   { P::ekomix, 0.5f }, { P::plat, 0.5f },
        { P::rummix, 0.5f }, { P::shimmer, 0.5f }, { P::width, 0.8f }, { P::bend, 24 }, { P::anslag, 1 },
    };
    auto everyStageOnInput = everyStage;
    everyStageOnInput.push_back ({ P::input, 1 });

    const struct { const char* what; ParamChanges settings; bool messageThreadWork; } scenes[] {
        { "presets and phrases handed over", {}, true },
        { "every stage, text voice", everyStage, false },
        { "every stage, audio input", everyStageOnInput, false },
    };

    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.what);
        MorvantaProcessor p;

        for (const auto& [id, value] : scene.settings)
        {
            auto* param = p.apvts.getParameter (paramDef (id).id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        ScriptedPlayHead head;
        p.setPlayHead (&head);
        BlockRunner run (p, 48000.0, 512);
        head.reportOnce (120.0, 0.0, true);
        run.run (512);

        const int sizes[] { 512, 1, 17, 512, 0, 333, 64, 512, 2, 511 };
        alloccount::Counts total;
        double beat = 0.0, phase = 0.0;

        for (int round = 0; round < 40; ++round)
        {
            // Message-thread work between blocks: new phrases and preset loads allocate there, never
            // in the blocks that take them over.
            if (scene.messageThreadWork && round % 7 == 3)
                p.loadPreset (round % p.getNumPrograms());

            if (scene.messageThreadWork && round % 11 == 5)
                p.setText (round % 2 == 0 ? "hej hopp i lingonskogen" : "the machine never stops", true);

            alloccount::ScopedAllocationCount scope;

            for (const int n : sizes)
            {
                if (round % 5 == 0 && n == 333)
                    head.reportOnce (128.0, beat = (round % 3) * 4.0, true);   // relocation
                else if (round % 13 == 12 && n == 64)
                    head.reportOnce (128.0, beat, false);                      // stop

                if (round % 2 == 0)
                    run.midi.addEvent (juce::MidiMessage::noteOn (1, 60 + round % 12, (juce::uint8) (1 + round * 13 % 127)), 0);
                else
                    run.midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (round - 1) % 12), std::max (0, n - 1));

                // The wheels, the sustain pedal down and up, now and then a reset of every controller.
                run.midi.addEvent (juce::MidiMessage::pitchWheel (1, (round * 1237 + n) % 16384), 0);
                run.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (round * 3 + n) % 128), n / 2);
                run.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, round % 3 == 0 ? 127 : 0), n / 3);

                if (round % 9 == 4)
                    run.midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), n / 4);

                for (int i = 0; i < n; ++i, phase += 0.0256)   // 196 Hz on the input
                    for (int ch = 0; ch < 2; ++ch)
                        run.buffer.setSample (ch, i, 0.4f * (float) std::sin (phase));

                run.run (n);
                beat += n * 128.0 / 60.0 / 48000.0;
            }

            const auto c = scope.counts();
            total.allocations += c.allocations;
            total.frees += c.frees;
        }

        EXPECT_GT (p.outputPeak.load() + p.instrument.engine().getTriggerCount(), 0.0f);
        EXPECT_EQ (total.allocations, 0);
        EXPECT_EQ (total.frees, 0);
        p.setPlayHead (nullptr);
    }
}
