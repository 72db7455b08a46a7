// Realtime factor of the processor: seconds of audio rendered per second of CPU, for ten seconds
// at 48 kHz in 256-sample blocks. Run by hand for the figures; ctest only proves it still runs.

#include "processor/MasterChain.h"
#include "processor/MorvantaProcessor.h"
#include "processor/StepClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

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

enum class Scene
{
    preset0,
    supersawChoir,
    idle,
    choirVocoder40,       // supersaw four-voice choir as the carrier of a 40-band vocoder
    textVocoderAllFx,     // 20 bands with every effect stage running
    inputVocoder40,       // a sine on the input as modulator and pitch
    directAllFxOff        // the direct path with every effect stage off
};

const std::initializer_list<std::pair<const char*, float>> allEffectsOff {
    { "drive", 0.0f }, { "ring", 0.0f }, { "crush", 0.0f }, { "tone", 0.0f }, { "korn", 0.0f },
    { "ekomix", 0.0f }, { "plat", 0.0f }, { "rummix", 0.0f }, { "shimmer", 0.0f }, { "width", 0.0f }, { "vol", 0.0f }
};

void configure (MorvantaProcessor& p, Scene scene)
{
    const auto apply = [&] (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, value] : values)
            set (p, id, value);
    };

    switch (scene)
    {
        case Scene::supersawChoir:
            apply ({ { "source", 2.0f }, { "kor", 6.0f }, { "kormix", 1.0f } });
            break;
        case Scene::choirVocoder40:
            apply ({ { "source", 2.0f }, { "kor", 6.0f }, { "kormix", 1.0f }, { "route", 1.0f }, { "bands", 40.0f } });
            break;
        case Scene::textVocoderAllFx:
            apply ({ { "route", 1.0f }, { "bands", 20.0f }, { "ekomix", 0.5f }, { "plat", 0.5f }, { "rummix", 0.5f },
                     { "shimmer", 0.5f }, { "korn", 0.5f }, { "tone", 4.0f }, { "drive", 0.3f }, { "ring", 0.3f },
                     { "crush", 0.3f } });
            break;
        case Scene::inputVocoder40:
            apply ({ { "input", 1.0f }, { "route", 1.0f }, { "bands", 40.0f } });
            break;
        case Scene::directAllFxOff:
            apply ({ { "route", 0.0f } });
            apply (allEffectsOff);
            break;
        case Scene::preset0:
        case Scene::idle:
            break;
    }
}

// A 220 Hz sine of amplitude 0.5 on both channels, continuing across blocks.
void fillInput (juce::AudioBuffer<float>& buffer, double& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto x = (float) (0.5 * std::sin (phase));
        phase = std::fmod (phase + 2.0 * 3.141592653589793 * 220.0 / 48000.0, 2.0 * 3.141592653589793);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
}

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

        configure (*p, scene);

        OncePlayHead head (scene != Scene::idle);
        p->setPlayHead (&head);
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double phase = 0.0;

        // Idle is measured once the tails have died away: the reverb needs a second of silence
        // to find its tail gone before it sleeps.
        for (int b = 0; scene == Scene::idle && b < blocks / 5; ++b)
            p->processBlock (buffer, midi);

        state.ResumeTiming();

        for (int b = 0; b < blocks; ++b)
        {
            if (scene == Scene::inputVocoder40)
                fillInput (buffer, phase);
            else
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

// The master chain alone with every stage off (DC blocker and limiter only), on a full-scale
// signal: its cost next to directAllFxOff shows the chain's share of the direct path.
void chainAllOff (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int blocks = (int) (10.0 * rate / block);

    float values[morvanta::kNumParams];

    for (int i = 0; i < morvanta::kNumParams; ++i)
        values[i] = morvanta::paramDefs()[i].defaultValue;

    for (const auto& [id, value] : allEffectsOff)
        values[morvanta::paramIndexOf (id)] = value;

    const auto params = morvanta::makeParams (values);
    auto chain = std::make_unique<morvanta::MasterChain>();
    chain->prepare (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    double phase = 0.0;
    fillInput (buffer, phase);

    // The chain's output is its next input: with every stage off it stays a full-level signal,
    // so no refill is timed.
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
            chain->process (buffer.getWritePointer (0), buffer.getWritePointer (1), block, params, 120.0);

        benchmark::DoNotOptimize (buffer.getSample (0, 0));
    }

    state.counters["realtime_x"] = benchmark::Counter (10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

// The voice alone, without the effect chain: the step clock and the engine over ten seconds.
void engineOnly (benchmark::State& state, Scene scene)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int blocks = (int) (10.0 * rate / block);
    const bool playing = scene != Scene::idle;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<MorvantaProcessor>();
        configure (*p, scene);
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);   // takes the parsed phrase over

        const std::atomic<float>* raw[morvanta::kNumParams] {};

        for (int i = 0; i < morvanta::kNumParams; ++i)
            raw[i] = p->apvts.getRawParameterValue (morvanta::paramDefs()[i].id);

        const auto params = morvanta::snapshotParams (raw);
        auto& engine = p->instrument.engine();
        engine.setPhrase (&p->getAudioPhrase());
        morvanta::StepClock clock;
        state.ResumeTiming();

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            const morvanta::TransportState transport { 120.0, b * block * 2.0 / rate, playing };
            clock.run (engine, buffer.getWritePointer (0), buffer.getWritePointer (1), nullptr, block, midi, params,
                       transport);
        }

        benchmark::DoNotOptimize (buffer.getSample (0, 0));
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }

    state.counters["realtime_x"] = benchmark::Counter (10.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE (engineOnly, preset0, Scene::preset0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (engineOnly, supersawMoll7Choir, Scene::supersawChoir)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (engineOnly, idle, Scene::idle)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, preset0, Scene::preset0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, supersawMoll7Choir, Scene::supersawChoir)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, idle, Scene::idle)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, choirVocoder40, Scene::choirVocoder40)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, textVocoder20AllFx, Scene::textVocoderAllFx)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, inputVocoder40, Scene::inputVocoder40)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderTenSeconds, directAllFxOff, Scene::directAllFxOff)->Unit (benchmark::kMillisecond);
BENCHMARK (chainAllOff)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
