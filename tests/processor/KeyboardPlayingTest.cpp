// Playing the voice from a keyboard: the pitch wheel and its range, the mod wheel, the sustain
// pedal in every play mode, velocity under ANSLAG, and the controllers that reset them.

#include "../support/EngineFixture.h"
#include "../support/PitchMeter.h"

#include "processor/StepClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

using namespace morvanta;

namespace
{

constexpr double sr = 48000.0;
constexpr int kKey = 57;   // 220 Hz

// The engine and its clock without the master chain, fed MIDI at absolute sample positions and
// rendered in blocks of any size.
struct Player
{
    PhraseBuilder words;
    Engine e;
    StepClock clock;
    std::vector<std::pair<int, juce::MidiMessage>> pending;
    std::vector<float> left, right;
    std::vector<float> blockLeft = std::vector<float> (4096), blockRight = std::vector<float> (4096);
    juce::MidiBuffer midi;
    int position = 0;

    Player()
    {
        words.syllable ({ ph::m, ph::a });
        words.syllable ({ ph::l, ph::a });
        e.prepare (sr);
        e.setPhrase (words.phrase.get());
        midi.ensureSize (8192);
    }

    void send (const juce::MidiMessage& m, int at) { pending.emplace_back (at, m); }

    // Renders n more samples in blocks of `block`; after each block, `afterBlock` may look.
    template <typename After>
    void play (int n, const Params& p, int block, After&& afterBlock, TransportState t = {})
    {
        std::stable_sort (pending.begin(), pending.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        auto next = std::lower_bound (pending.begin(), pending.end(), position,
                                      [] (const auto& event, int at) { return event.first < at; });

        for (int end = position + n; position < end;)
        {
            const int size = std::min (block, end - position);
            midi.clear();

            for (; next != pending.end() && next->first < position + size; ++next)
                midi.addEvent (next->second, next->first - position);

            std::fill_n (blockLeft.begin(), size, 0.0f);
            std::fill_n (blockRight.begin(), size, 0.0f);
            clock.run (e, blockLeft.data(), blockRight.data(), nullptr, size, midi, p, t);
            left.insert (left.end(), blockLeft.begin(), blockLeft.begin() + size);
            right.insert (right.end(), blockRight.begin(), blockRight.begin() + size);
            position += size;
            afterBlock();
        }
    }

    void play (int n, const Params& p, int block = 256, TransportState t = {})
    {
        play (n, p, block, [] {}, t);
    }

    double hz (int from, int length, double guessHz) const
    {
        return measuredHz (left.data() + from, length, sr, guessHz);
    }

    double rms (int from, int length) const
    {
        double sum = 0.0;

        for (int i = from; i < from + length; ++i)
            sum += (double) left[(size_t) i] * left[(size_t) i];

        return std::sqrt (sum / length);
    }
};

// A vowel held in "Tangent", no detune between the channels.
Params tangent (ParamChanges more = {})
{
    more.push_back ({ P::play, 2.0f });
    more.push_back ({ P::spread, 0.0f });
    return paramsWith (more);
}

juce::MidiMessage press (int key, int velocity = 100) { return juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity); }
juce::MidiMessage controller (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); }

// The pitch track of a held vowel: one measurement every `hop` samples over windows of 2048.
std::vector<double> pitchTrack (const Player& pl, int from, int to, int hop, double guessHz)
{
    std::vector<double> track;

    for (int at = from; at + 2048 <= to; at += hop)
        track.push_back (pl.hz (at, 2048, guessHz));

    return track;
}

// Half the swing of a pitch track, in cents.
double depthCents (const std::vector<double>& track)
{
    const auto [lo, hi] = std::minmax_element (track.begin(), track.end());
    return centsBetween (*hi, *lo) / 2.0;
}

} // namespace

// +8191 and -8192 bend by the whole range either way; range 0 leaves every sample as it was.
TEST (KeyboardPlaying, PitchWheelBendsByItsRange)
{
    const int length = 24000, window = 8192;
    Player plain;
    plain.send (press (kKey), 100);
    plain.play (length, tangent());
    const double unbent = plain.hz (length - window, window, 220.0);
    ASSERT_NEAR (centsBetween (unbent, 220.0), 0.0, 5.0) << "the key itself sounds at " << unbent << " Hz";

    const struct { int range, wheel; double cents; } cases[] {
        { 2, 16383, 200.0 }, { 2, 0, -200.0 }, { 12, 16383, 1200.0 }, { 12, 0, -1200.0 }, { 0, 16383, 0.0 }, { 0, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "range " << c.range << ", wheel " << c.wheel);
        Player bent;
        bent.send (juce::MidiMessage::pitchWheel (1, c.wheel), 0);
        bent.send (press (kKey), 100);
        bent.play (length, tangent ({ { P::bend, (float) c.range } }));
        const double hz = bent.hz (length - window, window, 220.0 * std::exp2 (c.cents / 1200.0));
        const double cents = centsBetween (hz, unbent);
        std::cout << "[ measured ] range " << c.range << ", wheel " << c.wheel << ": " << cents << " cents\n";
        EXPECT_NEAR (cents, c.cents, 5.0);

        if (c.range == 0)
            EXPECT_EQ (bent.left, plain.left) << "range 0 must ignore the wheel sample for sample";
    }
}

// A host sweeps the wheel with one message per block (every sample at block size 1): whatever the
// block size, the sounding pitch moves by no more than a few cents from one control chunk to the
// next, and the sound is the same as when the same messages arrive in blocks of 32.
TEST (KeyboardPlaying, BendSweepHasNoZipper)
{
    constexpr int sweep = 48000, chunk = Engine::kChunk;
    const auto p = tangent ({ { P::bend, 12.0f } });

    for (const int block : { 1, 32, 333, 512 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        const auto wheelAt = [&] (int sample) { return 8192 + (int) std::lround (8191.0 * std::min (sample, sweep) / sweep); };

        Player host;
        host.send (press (kKey), 0);

        for (int at = 0; at < sweep + 4800; at += block)
            host.send (juce::MidiMessage::pitchWheel (1, wheelAt (at)), at);

        host.play (sweep + 4800, p, block);

        // The same messages at the same samples, rendered a control chunk at a time to read the pitch.
        Player fine;
        fine.pending = host.pending;
        std::vector<float> notes;
        fine.play (sweep + 4800, p, chunk, [&] { notes.push_back (fine.e.getSoundingNote()); });
        ASSERT_EQ (fine.left, host.left);

        double worst = 0.0;

        for (size_t i = 1; i < notes.size(); ++i)
            worst = std::max (worst, 100.0 * std::abs (notes[i] - notes[i - 1]));

        std::cout << "[ measured ] bend sweep of 12 semitones in 1 s, blocks of " << block
                  << ": largest step " << worst << " cents per 32 samples\n";
        EXPECT_LT (worst, 3.0);
        EXPECT_NEAR (notes.back() - notes.front(), 12.0, 0.01);
    }
}

// The mod wheel at 127 gives VIBRATO's full depth with the knob at 0; at 0 it changes nothing.
TEST (KeyboardPlaying, ModWheelAddsVibrato)
{
    const int length = 96000, from = 24000;

    const auto render = [&] (float vibrato, int wheel, bool sendWheel)
    {
        auto pl = std::make_unique<Player>();

        if (sendWheel)
            pl->send (controller (1, wheel), 0);

        pl->send (press (kKey), 10);
        pl->play (length, tangent ({ { P::vibrato, vibrato } }));
        return pl;
    };

    const auto none = render (0.0f, 0, false);
    const auto wheelAtZero = render (0.0f, 0, true);
    const auto wheel = render (0.0f, 127, true);
    const auto knob = render (1.0f, 0, true);
    const auto both = render (0.5f, 127, true);

    EXPECT_EQ (wheelAtZero->left, none->left);
    const double flat = depthCents (pitchTrack (*none, from, length, 256, 220.0));
    const double byWheel = depthCents (pitchTrack (*wheel, from, length, 256, 220.0));
    const double byKnob = depthCents (pitchTrack (*knob, from, length, 256, 220.0));
    const double byBoth = depthCents (pitchTrack (*both, from, length, 256, 220.0));
    std::cout << "[ measured ] vibrato depth (half the swing, 2048-sample windows): none " << flat << " cents, mod wheel 127 "
              << byWheel << " cents, VIBRATO 1 " << byKnob << " cents, VIBRATO 0.5 and mod wheel 127 " << byBoth << " cents\n";

    EXPECT_LT (flat, 1.0);
    EXPECT_GT (byWheel, 20.0);
    EXPECT_NEAR (byWheel, byKnob, 0.05 * byKnob);
    EXPECT_NEAR (byBoth, byKnob, 0.05 * byKnob);
}

// A key let go while the pedal is down keeps sounding (and the clock keeps stepping) until the
// pedal goes up; then what no finger holds is released, in every play mode.
TEST (KeyboardPlaying, SustainPedalHoldsReleasedKeysInEveryMode)
{
    const struct { const char* mode; int play; bool hostPlaying; } modes[] {
        { "Takt, host stopped", 0, false }, { "Takt, host playing", 0, true }, { "Fras", 1, false }, { "Tangent", 2, false },
    };

    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.mode);
        const auto p = paramsWith ({ { P::play, (float) m.play }, { P::gate, 1.0f }, { P::bars, 0.0f } });
        Player pl;
        pl.send (press (kKey), 0);
        pl.send (controller (64, 127), 100);
        pl.send (juce::MidiMessage::noteOff (1, kKey), 4800);

        double beat = 0.0;
        const auto block = [&] (int n)
        {
            pl.play (n, p, n, TransportState { 120.0, beat, m.hostPlaying });
            beat += n * 2.0 / sr;
        };

        for (int b = 0; b < 40; ++b)   // 0.43 s with the key let go
            block (512);

        EXPECT_EQ (pl.e.getHeldCount(), 1);
        EXPECT_FALSE (pl.e.getDirectVoice().released);
        EXPECT_GT (pl.rms (pl.position - 4800, 4800), 1.0e-3);

        if (m.play != 2)
            EXPECT_TRUE (pl.clock.isRunning());

        const int triggers = pl.e.getTriggerCount();
        pl.send (controller (64, 0), pl.position + 7);
        block (512);
        EXPECT_EQ (pl.e.getHeldCount(), 0);
        EXPECT_FALSE (pl.clock.isRunning());
        EXPECT_FALSE (pl.clock.isPedalDown());
        EXPECT_EQ (pl.e.getDirectVoice().released, ! m.hostPlaying) << "a host-synced loop plays on, as without the pedal";

        if (! m.hostPlaying)
        {
            for (int b = 0; b < 40; ++b)
                block (512);

            EXPECT_EQ (pl.e.getTriggerCount(), triggers) << "no step after the pedal freed the last key";
            EXPECT_LT (pl.rms (pl.position - 4800, 4800), 1.0e-4);
        }
    }
}

// Under the pedal a key still held by a finger is not released by the pedal going up, a new key
// in "Tangent" says the next syllable, and a seventeenth key pushes out the oldest one the pedal
// holds.
TEST (KeyboardPlaying, SustainPedalKeepsFingersAndMakesRoom)
{
    const auto p = tangent();
    Player pl;
    pl.send (controller (64, 100), 0);
    pl.send (press (60), 10);
    pl.send (juce::MidiMessage::noteOff (1, 60), 20);
    pl.send (press (62), 30);
    pl.play (512, p);
    EXPECT_EQ (pl.e.currentSyllable.load(), 1);
    EXPECT_EQ (pl.e.getTargetNote(), 62.0f);
    ASSERT_EQ (pl.e.getHeldCount(), 2);

    pl.send (controller (64, 63), pl.position + 5);   // below 64: up
    pl.play (512, p);
    ASSERT_EQ (pl.e.getHeldCount(), 1);
    EXPECT_EQ (pl.e.getHeldKey (0), 62);
    EXPECT_FALSE (pl.e.getDirectVoice().released);

    Player full;
    full.send (controller (64, 127), 0);

    for (int k = 0; k < 16; ++k)
    {
        full.send (press (40 + k), 1 + k);
        full.send (juce::MidiMessage::noteOff (1, 40 + k), 20);
    }

    full.send (press (70), 30);
    full.play (512, p);
    EXPECT_EQ (full.e.getHeldCount(), 16);
    EXPECT_EQ (full.e.getHeldKey (0), 41);
    EXPECT_EQ (full.e.getHeldKey (15), 70);
}

// Reset all controllers (121) centres the wheels and lifts the pedal; the panic controllers
// centre the pitch wheel too.
TEST (KeyboardPlaying, ResetControllersAndPanicCentreTheBend)
{
    for (const int reset : { 121, 123, 120 })
    {
        SCOPED_TRACE (reset);
        const auto p = tangent ({ { P::bend, 2.0f } });
        Player pl;
        pl.send (press (kKey), 0);
        pl.send (juce::MidiMessage::pitchWheel (1, 16383), 0);
        pl.send (controller (64, 127), 0);
        pl.send (juce::MidiMessage::noteOff (1, kKey), 10);
        pl.play (9600, p);
        EXPECT_FLOAT_EQ (pl.e.getBend(), 2.0f);

        pl.send (controller (reset, 0), pl.position);
        pl.play (9600, p);
        EXPECT_EQ (pl.e.getBend(), 0.0f);
        EXPECT_EQ (pl.e.getHeldCount(), 0);
        EXPECT_TRUE (pl.e.getDirectVoice().released);
        EXPECT_EQ (pl.clock.isPedalDown(), reset != 121) << "only 121 lifts the pedal";
    }
}

// ANSLAG 0: every velocity sounds the same, sample for sample. ANSLAG 1: 40 log10 (v / 127) dB.
TEST (KeyboardPlaying, VelocityFollowsAnslag)
{
    const auto render = [] (int velocity, float anslag)
    {
        auto pl = std::make_unique<Player>();
        pl->send (press (kKey, velocity), 0);
        pl->play (24000, tangent ({ { P::anslag, anslag } }));
        return pl;
    };

    EXPECT_EQ (render (1, 0.0f)->left, render (127, 0.0f)->left);

    const auto loud = render (127, 1.0f);
    EXPECT_EQ (loud->left, render (127, 0.0f)->left) << "velocity 127 is full level";

    for (const auto& [velocity, anslag] : { std::pair { 32, 1.0f }, std::pair { 64, 1.0f }, std::pair { 32, 0.5f } })
    {
        const auto soft = render (velocity, anslag);
        const double db = 20.0 * std::log10 (soft->rms (4800, 19200) / loud->rms (4800, 19200));
        const double documented = 40.0 * anslag * std::log10 (velocity / 127.0);
        std::cout << "[ measured ] velocity " << velocity << " at ANSLAG " << anslag << ": " << db << " dB (curve "
                  << documented << " dB)\n";
        EXPECT_NEAR (db, documented, 0.05);
    }

    // A harder key while a soft one sounds brings the level up with it.
    Player pl;
    const auto p = tangent ({ { P::anslag, 1.0f } });
    pl.send (press (kKey, 32), 0);
    pl.send (press (kKey + 12, 127), 12000);
    pl.play (24000, p);
    const double before = pl.rms (11000, 1000), after = pl.rms (20000, 1000);
    EXPECT_GT (after / before, 8.0);
}
