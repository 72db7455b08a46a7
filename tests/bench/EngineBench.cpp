// Realtime factor of the processor: seconds of audio rendered per second of CPU, for ten seconds
// at 48 kHz in 256-sample blocks. Run by hand for the figures; ctest only proves it still runs.

#include "processor/MorvantaProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

class OncePlayHead : public juce::AudioPlayHead
{
public:
    explicit OncePlayHead (bool playingIn) : playing (playingIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (reported)
            return {};

        reported = true;
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (0.0);
        info.setIsPlaying (playing);
        return info;
    }

private:
    bool playing;
    mutable bool reported = false;
};

void set (MorvantaProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

enum class Scene { preset0, supersawChoir, idle };

void renderTenSeconds (benchmark::State& state, Scene scene)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int blocks = (int) (10.0 * rate / block);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<MorvantaProcessor>();

        if (scene == Scene::supersawChoir)
        {
            set (*p, "source", 2.0f);
            set (*p, "kor", 6.0f);
            set (*p, "kormix", 1.0f);
        }

        OncePlayHead head (scene != Scene::idle);
        p->setPlayHead (&head);
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        state.ResumeTiming();

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }

        benchmark::DoNotOptimize (p->outputPeak.load());
        state.PauseTiming();
        p->setPlayHead (nullptr);
        p.reset();
        state.ResumeTiming();
    }

    state.counters["realtime_x"] = benchmark::Counter (10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE (renderTenSeconds, preset0, Scene::preset0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, supersawMoll7Choir, Scene::supersawChoir)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, idle, Scene::idle)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
