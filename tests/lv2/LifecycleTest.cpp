// An instance's whole life, over and over, and two lives at once: nothing may leak from one
// instance into another, whether they follow each other or run side by side.

#include "Validation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace morvanta::lv2test
{
namespace
{

struct Take
{
    std::vector<float> audio;
    SignalCheck signal;
    RunAudit audit;
};

// Plays `blocks` blocks of `frames` with notes, audio input and a rolling transport.
void play (Instance& instance, SignalCheck& signal, RunAudit& audit, int blocks, uint32_t frames, std::vector<float>& into)
{
    instance.transport().setTempo (140.0);
    instance.transport().start();

    for (int b = 0; b < blocks; ++b)
    {
        if (b % 16 == 0)
            instance.noteOn (b % (int) frames, 50 + b / 16 % 12, 100);

        if (b % 16 == 10)
            instance.noteOff (0, 50 + b / 16 % 12);

        for (size_t ch = 0; ch < instance.numInputs(); ++ch)
            for (uint32_t i = 0; i < frames; ++i)
                instance.input (ch)[i] = 0.2f * (float) ((b * (int) frames + (int) i) % 97) / 97.0f - 0.1f;

        instance.run (frames);
        audit.afterRun (frames);
        signal.add (instance, frames);
        appendOutput (instance, frames, into);
    }
}

struct Life
{
    double rate;
    uint32_t frames;
    std::string preset;
};

std::unique_ptr<Instance> begin (const Life& life, Take& take)
{
    auto instance = std::make_unique<Instance> (world(), plugin(), life.rate, life.frames);
    instance->restoreState (State::fromPreset (world(), life.preset));
    take.audit.watch (*instance);
    instance->activate();
    return instance;
}

void live (const Life& life, Instance& instance, Take& take)
{
    play (instance, take.signal, take.audit, 600, life.frames, take.audio);
}

// Two instances at different rates, with different sounds, rendering on two threads at once,
// each exactly as it renders alone. Run first, before anything else in the process has played,
// so lazily built shared data is first touched by both threads together.
TEST (Lifecycle, TwoInstancesOnTwoThreadsAtOnce)
{
    const auto& presets = info().presets;
    ASSERT_GE (presets.size(), 2u);
    const Life lives[2] { { 44100.0, 64, presets[presets.size() / 3].uri }, { 96000.0, 128, presets.back().uri } };

    Take together[2];

    {
        // Both instances exist before either starts, as in a host's session.
        std::unique_ptr<Instance> instances[2] { begin (lives[0], together[0]), begin (lives[1], together[1]) };
        std::atomic<int> ready { 0 };
        const auto body = [&] (int i)
        {
            ++ready;

            while (ready.load() < 2)
                std::this_thread::yield();

            live (lives[i], *instances[i], together[i]);
        };

        std::thread a (body, 0), b (body, 1);
        a.join();
        b.join();
    }

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (lives[i].preset);
        Take alone;
        live (lives[i], *begin (lives[i], alone), alone);

        EXPECT_GT (alone.signal.peak, 0.01f);
        EXPECT_TRUE (together[i].audio == alone.audio) << "rendered differently beside another instance";
        expectClean (together[i].signal, together[i].audit);
    }
}

} // namespace
} // namespace morvanta::lv2test
