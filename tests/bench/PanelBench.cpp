// The editor's message-thread costs: one full paint of the 1200 x 780 panel through the software
// renderer, and one timer tick while a phrase plays together with the repaints it asks for; and the
// audio thread's cost with and without the editor open. Run by hand under a display (Xvfb) for the
// figures; ctest only proves it runs.

#include "editor/MorvantaEditor.h"
#include "editor/RhythmRow.h"
#include "processor/MorvantaProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

namespace
{
// The host's transport: 120 BPM, playing, advancing with every block.
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition ((double) samples / 24000.0);
        info.setTimeInSamples (samples);
        info.setIsPlaying (true);
        return info;
    }

    juce::int64 samples = 0;
};

struct Session
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    explicit Session (bool withEditor = true)
    {
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);

        if (withEditor)
        {
            editor = std::make_unique<morvanta::MorvantaEditor> (processor);
            editor->panel().stopTimer();
        }
    }

    ~Session()
    {
        editor.reset();
        processor.setPlayHead (nullptr);
    }

    // About one timer period of audio: 33 ms at 48 kHz.
    void playOneTick()
    {
        for (int b = 0; b < 3; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            head.samples += block;
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    PlayingHead head;
    MorvantaProcessor processor;
    std::unique_ptr<morvanta::MorvantaEditor> editor;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
};

void fullPaint (benchmark::State& state)
{
    Session s;
    juce::Image image (juce::Image::ARGB, 1200, 780, true, juce::SoftwareImageType());
    s.playOneTick();
    s.editor->panel().timerCallback();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        s.editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (600, 400));
    }
}

// The tick and the repaints it asks for: the meter on every tick, the rhythm row when the spoken
// syllable moved. They are painted here through the software renderer, clipped as a window's
// peer clips them (a bare X server without a window manager cannot give the plugin a peer).
// With the argument 1 the row is repainted on every tick: the worst tick.
void playingTick (benchmark::State& state)
{
    Session s;
    juce::Image image (juce::Image::ARGB, 1200, 780, true, juce::SoftwareImageType());
    auto& panel = s.editor->panel();
    const juce::Rectangle<int> meter (880, 42, 110, 20);

    juce::Component* rhythmRow = nullptr;
    for (auto* child : panel.getChildren())
        if (dynamic_cast<morvanta::RhythmRow*> (child) != nullptr)
            rhythmRow = child;

    int rowRepaints = 0, lastSyllable = -2;

    for (auto _ : state)
    {
        state.PauseTiming();
        s.playOneTick();
        state.ResumeTiming();

        panel.timerCallback();

        const int syllable = s.processor.engine.currentSyllable.load();
        juce::RectangleList<int> dirty (meter);
        if ((syllable != lastSyllable || state.range (0) == 1) && rhythmRow != nullptr)
        {
            dirty.add (rhythmRow->getBounds());
            ++rowRepaints;
        }
        lastSyllable = syllable;

        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        s.editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (900, 50));
    }

    state.counters["row_repaints"] = rowRepaints;
}

// The audio thread's own CPU time for one timer period of audio (three blocks), without (0) and
// with (1) the editor open: with it, this (message) thread ticks the panel and paints it whole
// while an audio thread renders, as in a host. The two figures should match: the editor only
// reads what the audio thread publishes.
void audioWithEditor (benchmark::State& state)
{
    Session s (state.range (0) == 1);
    juce::Image image (juce::Image::ARGB, 1200, 780, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        std::atomic<bool> done { false };
        double cpuSeconds = 0.0;

        std::thread audio ([&]
        {
            timespec t0 {}, t1 {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t0);
            s.playOneTick();
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t1);
            cpuSeconds = (double) (t1.tv_sec - t0.tv_sec) + 1e-9 * (double) (t1.tv_nsec - t0.tv_nsec);
            done = true;
        });

        while (s.editor != nullptr && ! done)
        {
            s.editor->panel().timerCallback();
            juce::Graphics g (image);
            s.editor->paintEntireComponent (g, false);
        }

        audio.join();
        state.SetIterationTime (cpuSeconds);
    }
}
} // namespace

BENCHMARK (fullPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (playingTick)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (audioWithEditor)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
