// The editor's message-thread costs: one full paint of the 1200 x 780 panel through the software
// renderer, and one timer tick while a phrase plays together with the repaints it asks for. Run by
// hand under a display (Xvfb) for the figures; ctest only proves it runs.

#include "editor/MorvantaEditor.h"
#include "editor/RhythmRow.h"
#include "processor/MorvantaProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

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

    Session()
    {
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        editor = std::make_unique<morvanta::MorvantaEditor> (processor);
        editor->panel().stopTimer();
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
} // namespace

BENCHMARK (fullPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (playingTick)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
