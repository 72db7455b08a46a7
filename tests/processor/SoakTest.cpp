// A long session rendered offline, as fast as the machine allows, while the message thread plays
// the user: preset loads, typed text in both languages (and text nobody should type), knobs turned,
// undo, saved states restored, dice rolled, keys played. The audio must stay finite and under the
// limiter's ceiling throughout. MORVANTA_SOAK_SECONDS sets the length of audio (default ten minutes).

#include "../support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>

using namespace morvanta;

namespace
{

constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 2048;

double soakSeconds()
{
    if (const char* env = std::getenv ("MORVANTA_SOAK_SECONDS"))
    {
        const double s = std::atof (env);

        if (s > 0.0)
            return s;
    }

    return 600.0;
}

juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (juce::String::fromUTF8 (piece), times);
}

// Swedish, English and everything else a text box lets through.
juce::StringArray soakTexts()
{
    juce::StringArray t;

    for (const char* s : { "hej hopp i lingonskogen",
                           "sjuttiosju sj\xc3\xb6sjuka sj\xc3\xb6m\xc3\xa4n p\xc3\xa5 skeppet",
                           "k\xc3\xa4rlek \xc3\xa4r allt, \xc3\xa4r det inte?",
                           "R\xc3\x96ST! maskinen~~~ lever* - nu.",
                           "the quick brown fox jumps over the lazy dog",
                           "THROUGH THOUGH THOUGHT TOUGH!",
                           "is it alive? yes~~~~~~~~~~ it* is!",
                           "",
                           "   \t\n  ",
                           "- , . - , .",
                           "!!!???***~~~;;;:::\"\"''()[]{}",
                           "1234567890 3,14 -42 007",
                           "\xf0\x9f\xa4\x96 robot \xe2\x9d\xa4\xef\xb8\x8f r\xc3\xb6st \xf0\x9f\x98\x80",
                           "a\xcc\x81 o\xcc\x88 \xc3\x85\xc3\x84\xc3\x96 \xc3\xa9\xc3\xbc \xc3\x9f \xc3\xa6\xc3\xb8",
                           "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe4\xbd\xa0\xe5\xa5\xbd",
                           "strmpfkrxz bcdfghjklmnpqrstvwxz",
                           "a" })
        t.add (juce::String::fromUTF8 (s));

    // Past every limit of the phrase record: syllables, events, phonemes per syllable.
    t.add (repeated ("ba ", 300));
    t.add (repeated ("- ", 400));
    t.add (repeated ("x", 500));
    t.add (repeated ("sj\xc3\xb6" "sjuka ", 80));
    return t;
}

// Keys the user plays for the host to deliver as MIDI: single producer, single consumer.
struct NoteQueue
{
    struct Note { int key; int velocity; };   // velocity 0 releases

    void push (Note n)
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 > 0)
            notes[(size_t) scope.startIndex1] = n;
    }

    template <typename Fn>
    void drain (Fn&& fn)
    {
        const auto scope = fifo.read (fifo.getNumReady());

        for (int i = 0; i < scope.blockSize1; ++i)
            fn (notes[(size_t) (scope.startIndex1 + i)]);

        for (int i = 0; i < scope.blockSize2; ++i)
            fn (notes[(size_t) (scope.startIndex2 + i)]);
    }

    juce::AbstractFifo fifo { 256 };
    std::array<Note, 256> notes {};
};

enum Action { presetLoad, text, language, knob, hostNote, screenKey, undo, saveRestore, soundDice, wordDice, numActions };

const char* const actionNames[numActions] { "preset loads", "texts", "language switches", "knob gestures",
                                            "queued notes", "on-screen keys", "undos", "state saves/restores",
                                            "sound dice", "word dice" };

// The user's side: one random action at a time, spaced in audio time so the mix of actions is the
// same however fast the audio side runs.
struct User
{
    User (MorvantaProcessor& p, NoteQueue& q, const std::atomic<std::int64_t>& renderedSamples,
          const std::atomic<bool>& finished)
        : processor (p), queue (q), rendered (renderedSamples), stop (finished)
    {
        processor.seedRandom (99);
        processor.getStateInformation (saved);
    }

    void run()
    {
        std::uniform_int_distribution<int> gap (0, (int) (kRate * 0.04));   // 20 ms between actions on average
        std::int64_t due = 0;

        while (! stop.load())
        {
            due += gap (rng);

            while (rendered.load() < due)
            {
                if (stop.load())
                    return;

                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }

            act();
            pollLikeTheEditor();
        }
    }

    // What the editor's timer reads while audio runs.
    void pollLikeTheEditor()
    {
        polled += processor.outputPeak.load() + processor.gainReduction.load()
                + (float) (processor.instrument.engine().currentSyllable.load() + processor.parseCount.load()
                           + processor.currentPreset.load() + processor.diceCount.load()
                           + (processor.canUndo() ? 1 : 0) + processor.getScratchPhrase().numSyllables
                           + processor.getLabels().size());

        for (int key = 0; key < 128; ++key)
            polled += processor.keyboardState.isNoteOn (1, key) ? 1.0f : 0.0f;
    }

    void act()
    {
        const int roll = (int) (rng() % 100);
        const Action a = roll < 12 ? presetLoad : roll < 30 ? text : roll < 34 ? language : roll < 60 ? knob
                       : roll < 72 ? hostNote : roll < 80 ? screenKey : roll < 85 ? undo : roll < 90 ? saveRestore
                       : roll < 95 ? soundDice : wordDice;
        ++counts[a];
        auto& params = processor.getParameters();

        switch (a)
        {
            case presetLoad:
                processor.setCurrentProgram ((int) (rng() % (unsigned) processor.getNumPrograms()));
                break;

            case text:
                processor.setText (texts[(int) (rng() % (unsigned) texts.size())], rng() % 2 == 0);
                break;

            case language:
            {
                auto* lang = processor.apvts.getParameter (paramDef (P::lang).id);
                lang->setValueNotifyingHost (lang->getValue() > 0.5f ? 0.0f : 1.0f);
                const auto current = processor.getText();
                processor.setText (current, false);   // as the editor does on its next tick
                break;
            }

            case knob:
            {
                // A drag: a gesture with a run of values on the way to where the knob stops.
                auto* param = params[(int) (rng() % (unsigned) params.size())];
                const float from = param->getValue();
                const float to = (float) (rng() % 1001) / 1000.0f;
                const int steps = 1 + (int) (rng() % 12);
                param->beginChangeGesture();

                for (int k = 1; k <= steps; ++k)
                    param->setValueNotifyingHost (from + (to - from) * (float) k / (float) steps);

                param->endChangeGesture();
                break;
            }

            case hostNote:
            {
                const int key = 36 + (int) (rng() % 48);

                if (rng() % 3 == 0)
                    queue.push ({ key, 0 });
                else
                    queue.push ({ key, 1 + (int) (rng() % 127) });

                break;
            }

            case screenKey:
            {
                const int key = 48 + (int) (rng() % 25);

                if (processor.keyboardState.isNoteOn (1, key))
                    processor.keyboardState.noteOff (1, key, 0.0f);
                else
                    processor.keyboardState.noteOn (1, key, 0.8f);

                break;
            }

            case undo:
                processor.undo();
                break;

            case saveRestore:
                if (rng() % 2 == 0)
                    processor.getStateInformation (saved);
                else
                    processor.setStateInformation (saved.getData(), (int) saved.getSize());

                break;

            case soundDice:
                processor.dice ((int) (rng() % 6));
                break;

            case wordDice:
            case numActions:
                processor.wordDice();
                break;
        }
    }

    MorvantaProcessor& processor;
    NoteQueue& queue;
    const std::atomic<std::int64_t>& rendered;
    const std::atomic<bool>& stop;
    std::mt19937 rng { 4711u };
    const juce::StringArray texts = soakTexts();
    juce::MemoryBlock saved;
    long counts[numActions] {};
    float polled = 0.0f;
};

} // namespace

TEST (Soak, TenMinutesWhileTheUserDoesEverything)
{
    const double seconds = soakSeconds();
    const auto total = (std::int64_t) (seconds * kRate);

    MorvantaProcessor p;
    ScriptedPlayHead head;
    p.setPlayHead (&head);
    BlockRunner runner (p, kRate, kMaxBlock);

    NoteQueue queue;
    std::atomic<std::int64_t> rendered { 0 };
    std::atomic<bool> finished { false };
    User user (p, queue, rendered, finished);

    std::mt19937 rng (2024u);
    std::mt19937 noteTimes (7u);   // the queued notes come at no fixed block: they get a draw of their own
    constexpr int blockSizes[] { 32, 64, 128, 256, 441, 512, 1024, 2048 };
    double bpm = 120.0, beat = 0.0;
    bool playing = true;
    head.reportOnce (bpm, beat, playing);

    float inputPhase = 0.0f;
    std::uint32_t noise = 0x1234567u;

    long badSamples = 0, blocks = 0, audibleSeconds = 0;
    double firstBadAt = -1.0;
    float firstBadValue = 0.0f, peak = 0.0f, secondPeak = 0.0f;
    std::int64_t nextSecond = (std::int64_t) kRate, nextPrepare = (std::int64_t) (kRate * 60.0);

    const auto start = std::chrono::steady_clock::now();

    // The audio thread renders; this one, the message thread, plays the user.
    std::thread audioThread ([&]
    {
        for (std::int64_t done = 0; done < total; ++blocks)
        {
            const int kind = (int) (rng() % 10);
            int n = kind < 5 ? blockSizes[rng() % std::size (blockSizes)]
                  : kind < 9 ? 1 + (int) (rng() % kMaxBlock)
                             : (int) (rng() % 9);
            n = (int) std::min<std::int64_t> (n, total - done);

            // The host's transport: mostly running on, now and then a jump, a stop or a new tempo
            // (also outside the range the clock accepts).
            if (rng() % 400 == 0)
            {
                const int change = (int) (rng() % 4);

                if (change == 0)
                    bpm = 10.0 + (double) (rng() % 400);
                else if (change == 1)
                    beat = (double) (rng() % 64);
                else
                    playing = ! playing;

                head.reportOnce (bpm, beat, playing);
            }

            // Host MIDI: what the user queued, plus a rhythm of the host's own.
            queue.drain ([&] (NoteQueue::Note note)
            {
                const int at = n > 0 ? (int) (noteTimes() % (unsigned) n) : 0;
                runner.midi.addEvent (note.velocity > 0 ? juce::MidiMessage::noteOn (1, note.key, (juce::uint8) note.velocity)
                                                        : juce::MidiMessage::noteOff (1, note.key), at);
            });

            if (rng() % 50 == 0)
                runner.midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (int) (rng() % 40), (juce::uint8) 90), 0);

            if (rng() % 60 == 0)
                runner.midi.addEvent (juce::MidiMessage::allNotesOff (1), n > 0 ? n - 1 : 0);

            if (rng() % 500 == 0)
                runner.midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);

            // LV2 hosts move parameters from the audio thread too: an automation lane on the formant
            // shift while the user turns knobs elsewhere.
            if (rng() % 8 == 0)
            {
                auto* formant = p.apvts.getParameter (paramDef (P::formant).id);
                formant->setValueNotifyingHost ((float) (0.5 + 0.5 * std::sin ((double) done / kRate * 0.7)));
            }

            // Something on the input for the presets that listen to it.
            for (int i = 0; i < n; ++i)
            {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const float x = 0.25f * std::sin (inputPhase) + 0.05f * ((float) (noise >> 8) * (2.0f / 16777216.0f) - 1.0f);
                inputPhase = std::fmod (inputPhase + 2.0f * 3.14159265f * 196.0f / (float) kRate, 2.0f * 3.14159265f);
                runner.buffer.setSample (0, i, x);
                runner.buffer.setSample (1, i, x);
            }

            runner.run (n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float v = runner.buffer.getSample (ch, i);

                    if (! std::isfinite (v) || std::abs (v) > 0.98f)
                    {
                        if (badSamples++ == 0)
                        {
                            firstBadAt = (double) (done + i) / kRate;
                            firstBadValue = v;
                        }
                    }
                    else
                    {
                        secondPeak = std::max (secondPeak, std::abs (v));
                    }
                }

            done += n;
            rendered.store (done);

            if (done >= nextSecond)
            {
                audibleSeconds += secondPeak > 0.001f ? 1 : 0;
                peak = std::max (peak, secondPeak);
                secondPeak = 0.0f;
                nextSecond += (std::int64_t) kRate;
            }

            // The host stops and restarts the plugin now and then (deactivate/activate).
            if (done >= nextPrepare)
            {
                p.prepareToPlay (kRate, kMaxBlock);
                nextPrepare += (std::int64_t) (kRate * 60.0);
            }
        }

        finished = true;
    });

    user.run();
    audioThread.join();

    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    p.setPlayHead (nullptr);

    std::printf ("[ soak ] %.0f s of audio in %ld blocks, %.1f s wall clock (%.1fx real time), peak %.4f, "
                 "audible in %ld of %ld seconds\n",
                 seconds, blocks, wall, seconds / wall, (double) peak, audibleSeconds, (long) seconds);

    for (int a = 0; a < numActions; ++a)
        std::printf ("[ soak ]   %6ld %s\n", user.counts[a], actionNames[a]);

    EXPECT_EQ (badSamples, 0) << "first at " << firstBadAt << " s: " << firstBadValue;
    EXPECT_GT (peak, 0.01f);
    EXPECT_TRUE (std::isfinite (user.polled));   // the meters stayed finite too
}
