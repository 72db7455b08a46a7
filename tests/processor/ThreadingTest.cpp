// The processor is called from two threads at once: the audio thread renders (and is prepared
// again) while the message thread parses text, loads presets, moves parameters, saves and restores
// state, undoes and shows the keyboard. These tests run both sides together; built with
// ThreadSanitizer they also prove that the places where the threads meet are free of data races.

#include "../support/ProcessorHarness.h"

#include "text/PhraseParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace morvanta;

namespace
{

struct Text
{
    const char* utf8;
    bool english;
};

// Different syllable counts in both languages, so two phrases never look alike.
const Text texts[] {
    { "hej hopp i lingonskogen", false },
    { "sjuttiosju sj\xc3\xb6sjuka sj\xc3\xb6m\xc3\xa4n k\xc3\xb6r till \xc3\xb6" "ar!", false },
    { "the machine never stops, does it?", true },
    { "a", true },
    { "", false },
    { "1984 (ROBOT) !!! ~~~ r\xc3\xb6" "st", false },
};

void setLanguage (MorvantaProcessor& p, bool english)
{
    auto* lang = p.apvts.getParameter (paramDef (P::lang).id);
    lang->setValueNotifyingHost (lang->convertTo0to1 (english ? 1.0f : 0.0f));
}

std::uint64_t hashBlock (const juce::AudioBuffer<float>& buffer, int n)
{
    std::uint64_t h = 1469598103934665603ull;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            const float v = buffer.getSample (ch, i);
            std::memcpy (&bits, &v, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }

    return h;
}

// The audio side of a host: blocks of changing size, the transport running, keys pressed and
// released, and every sample checked against the limiter's ceiling.
struct AudioSide
{
    AudioSide (MorvantaProcessor& p, int maxBlock) : processor (p), runner (p, 48000.0, maxBlock), maxSize (maxBlock)
    {
        processor.setPlayHead (&head);
        head.reportOnce (124.0, 0.0, true);
    }

    ~AudioSide() { processor.setPlayHead (nullptr); }

    void block()
    {
        const int b = count.load (std::memory_order_relaxed);
        const int n = std::max (1, (b * 97 + 13) % maxSize);

        if (b % 24 == 0)
            runner.midi.addEvent (juce::MidiMessage::noteOn (1, 50 + (b / 24) % 19, (juce::uint8) 100), 0);
        else if (b % 24 == 17)
            runner.midi.addEvent (juce::MidiMessage::noteOff (1, 50 + (b / 24) % 19), n - 1);

        runner.run (n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = runner.buffer.getSample (ch, i);

                if (! std::isfinite (v) || std::abs (v) > 0.98f)
                    ++badSamples;
                else
                    peak = std::max (peak, std::abs (v));
            }

        count.store (b + 1, std::memory_order_release);
    }

    // Lets the message thread keep pace: returns once at least `blocks` have been rendered.
    void waitFor (int blocks) const
    {
        while (count.load (std::memory_order_acquire) < blocks)
            std::this_thread::yield();
    }

    MorvantaProcessor& processor;
    ScriptedPlayHead head;
    BlockRunner runner;
    int maxSize;
    std::atomic<int> count { 0 };
    long badSamples = 0;
    float peak = 0.0f;
};

} // namespace

TEST (Threading, PhraseHandOverUnderContention)
{
    // What reparse() must hand over for each text, parsed here on the test's own thread with the
    // pronunciation a new instance reads with.
    std::vector<std::unique_ptr<Phrase>> expected;

    for (const auto& t : texts)
    {
        expected.push_back (std::make_unique<Phrase>());
        parsePhrase (juce::String::fromUTF8 (t.utf8), t.english, Pronunciation::dictionary, *expected.back(), nullptr);
    }

    const int numTexts = (int) expected.size();
    MorvantaProcessor p;
    AudioSide audio (p, 64);
    setLanguage (p, texts[0].english);
    p.setText (juce::String::fromUTF8 (texts[0].utf8), false);
    audio.block();

    std::atomic<bool> done { false };
    std::atomic<int> takeOvers { 0 };
    long torn = 0;

    std::thread audioThread ([&]
    {
        int playing = 0;

        while (! done.load())
        {
            audio.block();

            // The phrase the audio side plays is always one whole parse, never a mix of two.
            int match = -1;

            for (int i = 0; i < numTexts && match < 0; ++i)
                if (std::memcmp (&p.getAudioPhrase(), expected[(size_t) i].get(), sizeof (Phrase)) == 0)
                    match = i;

            if (match < 0)
                ++torn;
            else if (match != playing)
                takeOvers.fetch_add (1);

            playing = std::max (match, 0);
        }
    });

    // Text changes back to back, each a real change (text or language), until the audio side has
    // taken over plenty of them mid-stream; the bound on parses only stops a stuck audio side.
    int parses = 0;

    for (; parses < 5000000 && takeOvers.load() < 300; ++parses)
    {
        const auto& t = texts[(parses + 1) % numTexts];
        setLanguage (p, t.english);
        p.setText (juce::String::fromUTF8 (t.utf8), false);
    }

    const int last = parses % numTexts;
    done = true;
    audioThread.join();

    EXPECT_EQ (torn, 0);
    EXPECT_GE (takeOvers.load(), 300) << "after " << parses << " parses";
    EXPECT_EQ (audio.badSamples, 0);

    // The last text published is the one that sounds from the next block on.
    audio.block();
    EXPECT_FALSE (p.isPhrasePending());
    EXPECT_EQ (std::memcmp (&p.getAudioPhrase(), expected[(size_t) last].get(), sizeof (Phrase)), 0);
}

TEST (Threading, PresetsParametersStateAndUndoWhileRendering)
{
    MorvantaProcessor p;
    p.seedRandom (11);
    AudioSide audio (p, 256);

    std::atomic<bool> done { false };
    std::thread audioThread ([&]
    {
        while (! done.load())
            audio.block();
    });

    std::mt19937 rng (20240611u);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const int numPresets = p.getNumPrograms();
    const auto& params = p.getParameters();

    for (int i = 0; i < 3000; ++i)
    {
        // Keep pace with the audio side, so every kind of call meets blocks in flight.
        audio.waitFor (i);

        switch (rng() % 9)
        {
            case 0: p.setCurrentProgram ((int) (rng() % (unsigned) numPresets)); break;
            case 1: p.undo(); break;
            case 2: p.getStateInformation (saved); break;
            case 3: p.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            case 4: p.setText (juce::String::fromUTF8 (texts[rng() % std::size (texts)].utf8), true); break;
            case 5: p.dice ((int) (rng() % 6)); break;
            case 6: p.wordDice(); break;
            default:
            {
                // A knob turned in the editor: a gesture with a few values in between.
                auto* param = params[(int) (rng() % (unsigned) params.size())];
                param->beginChangeGesture();

                for (int k = 0; k < 4; ++k)
                    param->setValueNotifyingHost ((float) (rng() % 1001) / 1000.0f);

                param->endChangeGesture();
                break;
            }
        }
    }

    // End on a known state; the audio side must settle on exactly its phrase.
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    audio.waitFor (audio.count.load() + 2);
    done = true;
    audioThread.join();
    audio.block();

    EXPECT_EQ (audio.badSamples, 0);
    EXPECT_GT (audio.peak, 0.0f);
    EXPECT_FALSE (p.isPhrasePending());
    EXPECT_EQ (std::memcmp (&p.getAudioPhrase(), &p.getScratchPhrase(), sizeof (Phrase)), 0);

    juce::MemoryBlock now;
    p.getStateInformation (now);
    const auto before = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    const auto after = juce::AudioProcessor::getXmlFromBinary (now.getData(), (int) now.getSize());
    ASSERT_TRUE (before != nullptr && after != nullptr);
    EXPECT_EQ (after->getStringAttribute ("text"), before->getStringAttribute ("text"));
    EXPECT_EQ (after->getIntAttribute ("preset"), before->getIntAttribute ("preset"));

    for (const auto* param : before->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        const auto& def = paramDefs()[paramIndexOf (id.toRawUTF8())];
        EXPECT_NEAR (p.apvts.getRawParameterValue (id)->load(), param->getDoubleAttribute ("value"),
                     1.0e-4 * (def.maxValue - def.minValue)) << id;
    }
}

TEST (Threading, PreparingAgainWhileTheEditorShowsTheKeyboard)
{
    // A host may activate the plugin again (new rate or block size) while the editor paints its
    // keyboard and the user plays it.
    MorvantaProcessor p;
    AudioSide audio (p, 256);

    std::atomic<bool> done { false };
    std::thread audioThread ([&]
    {
        for (int round = 0; ! done.load(); ++round)
        {
            if (round % 4 == 0)
                p.prepareToPlay (round % 8 == 0 ? 44100.0 : 48000.0, 256);

            audio.block();
        }
    });

    int shown = 0;

    for (int i = 0; i < 2000; ++i)
    {
        audio.waitFor (i / 4);

        for (int key = 0; key < 128; ++key)
            shown += p.keyboardState.isNoteOn (1, key) ? 1 : 0;

        if (i % 16 == 0)
            p.keyboardState.noteOn (1, 48 + (i / 16) % 24, 0.8f);
        else if (i % 16 == 8)
            p.keyboardState.noteOff (1, 48 + (i / 16) % 24, 0.0f);
    }

    done = true;
    audioThread.join();

    EXPECT_GT (shown, 0);
    EXPECT_EQ (audio.badSamples, 0);
}

namespace
{

struct Session
{
    std::vector<std::uint64_t> hashes;
    long badSamples = 0;
    float peak = 0.0f;
};

// One instance's whole life, created, played and edited on the calling thread. The script is
// fixed, so every run of it must render the same samples, whatever runs beside it.
Session scriptedSession (int blocks)
{
    Session s;
    MorvantaProcessor p;
    p.seedRandom (5);
    ScriptedPlayHead head;
    p.setPlayHead (&head);
    BlockRunner runner (p, 48000.0, 512);
    head.reportOnce (128.0, 0.0, true);

    // First use of the word lists and the letter-to-sound rules, possibly on two threads at once.
    p.wordDice();

    constexpr int sizes[] { 512, 1, 127, 256, 333, 64, 500, 16 };

    for (int b = 0; b < blocks; ++b)
    {
        switch (b % 150)
        {
            case 20:  p.setCurrentProgram ((b * 37 + 3) % p.getNumPrograms()); break;
            case 60:  setLanguage (p, (b / 150) % 2 == 1); break;
            case 90:  p.setText (juce::String::fromUTF8 (texts[(size_t) (b / 150) % std::size (texts)].utf8), true); break;
            case 110: p.dice ((b / 150) % 6); break;
            case 140: p.undo(); break;
            default: break;
        }

        if (b % 40 == 0)
            runner.midi.addEvent (juce::MidiMessage::noteOn (1, 45 + b % 24, (juce::uint8) 100), 0);
        else if (b % 40 == 30)
            runner.midi.addEvent (juce::MidiMessage::noteOff (1, 45 + (b - 30) % 24), 0);

        const int n = sizes[b % (int) std::size (sizes)];
        runner.run (n);
        s.hashes.push_back (hashBlock (runner.buffer, n));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = runner.buffer.getSample (ch, i);

                if (! std::isfinite (v) || std::abs (v) > 0.98f)
                    ++s.badSamples;
                else
                    s.peak = std::max (s.peak, std::abs (v));
            }
    }

    p.setPlayHead (nullptr);
    return s;
}

} // namespace

TEST (Threading, TwoInstancesAtOnceRenderWhatOneRendersAlone)
{
    constexpr int blocks = 3000;
    Session first, second;

    {
        std::thread a ([&] { first = scriptedSession (blocks); });
        std::thread b ([&] { second = scriptedSession (blocks); });
        a.join();
        b.join();
    }

    const Session alone = scriptedSession (blocks);

    ASSERT_EQ (first.hashes.size(), (size_t) blocks);
    ASSERT_EQ (second.hashes.size(), (size_t) blocks);

    for (int b = 0; b < blocks; ++b)
    {
        ASSERT_EQ (first.hashes[(size_t) b], alone.hashes[(size_t) b]) << "first instance, block " << b;
        ASSERT_EQ (second.hashes[(size_t) b], alone.hashes[(size_t) b]) << "second instance, block " << b;
    }

    EXPECT_EQ (alone.badSamples, 0);
    EXPECT_GT (alone.peak, 0.01f);
}

namespace juce
{
// The framework's Linux message loop step (juce_linux_Messaging.cpp), as its plugin wrappers use it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

// What an LV2 host gets: the framework's message thread is a thread of the plugin's own, running
// timers, while the host creates, saves, restores and destroys instances on its threads.
class PluginMessageThread : private juce::Thread
{
public:
    PluginMessageThread() : juce::Thread ("plugin message thread")
    {
        startThread();
        ready.wait (10000);
    }

    ~PluginMessageThread() override
    {
        signalThreadShouldExit();
        stopThread (-1);
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ready.signal();

        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    juce::WaitableEvent ready;
};

} // namespace

TEST (Threading, HostThreadsUseTheStateWhileThePluginsMessageThreadRunsTimers)
{
    // The parameter tree's timer writes changed values into the tree on the message thread; the
    // host's state, program and preset calls write the same tree. Unparked, the two threads meet
    // inside the tree's listener list (a crash at teardown) and its properties.
    const PluginMessageThread messageThread;
    auto p = std::make_unique<MorvantaProcessor>();
    p->seedRandom (5);
    ASSERT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    std::mt19937 rng (20261213u);
    const auto& params = p->getParameters();
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    int lastPreset = 0;

    for (int i = 0; i < 400; ++i)
    {
        // Knob moves from the host mark values for the timer to flush while the state calls run.
        for (int k = 0; k < 6; ++k)
            params[(int) (rng() % (unsigned) params.size())]->setValueNotifyingHost ((float) (rng() % 1001) / 1000.0f);

        switch (rng() % 4)
        {
            case 0: lastPreset = (int) (rng() % (unsigned) p->getNumPrograms()); p->setCurrentProgram (lastPreset); break;
            case 1: p->getStateInformation (saved); break;
            case 2: p->setStateInformation (saved.getData(), (int) saved.getSize()); break;
            default: p->dice ((int) (rng() % 6)); break;
        }

        if (i % 50 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }

    p->setCurrentProgram (lastPreset);
    EXPECT_EQ (p->getCurrentProgram(), lastPreset);
    EXPECT_EQ (p->currentGroup(), p->getProgramName (lastPreset).upToFirstOccurrenceOf (" - ", false, false));

    // Destroyed on the host thread while the timer may be due.
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    p.reset();
}
