#include "PresetLevel.h"

#include "OfflineRender.h"
#include "params/ParamTable.h"
#include "params/Presets.h"
#include "processor/MorvantaProcessor.h"

#include <algorithm>
#include <cmath>

namespace morvanta::trims
{

double presetLevelDb (int preset, float trimDb, int sampleRate, double* meanGainReduction)
{
    constexpr double bpm = 120.0;
    constexpr double beats = 16.0;
    constexpr int blockSize = 256;

    render::OfflinePlayHead head (render::TempoMap (bpm), sampleRate, true);
    MorvantaProcessor processor;
    processor.loadPreset (preset);

    // vol starts at its default of 0 dB, so the trim is the whole of it.
    auto* vol = processor.apvts.getParameter (paramDefs()[(int) P::vol].id);
    vol->setValueNotifyingHost (vol->convertTo0to1 (trimDb));

    // The trims balance the presets as they were composed, read by the spelling rules. Their range
    // and signs are fixed, so a pronunciation that makes a word louder cannot move them.
    auto* uttal = processor.apvts.getParameter (paramDefs()[(int) P::uttal].id);
    uttal->setValueNotifyingHost (0.0f);
    processor.followLanguage();

    float play = 0.0f;

    for (const auto& [param, value] : factoryPresets()[(size_t) preset].values)
        if (param == P::play)
            play = value;

    std::vector<render::NoteSpec> notes;

    // A key mode voice holds its vowel for as long as the key: played one press a beat, half a
    // beat long, it keeps the rests of a phrase instead of one vowel held for four bars.
    if (play > 1.5f)
        for (int beat = 0; beat < (int) beats; ++beat)
            notes.push_back ({ kKey, (double) beat, 0.5 });

    const double rate = sampleRate;
    processor.setPlayHead (&head);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const juce::int64 latency = std::max (0, processor.getLatencySamples());
    const juce::int64 total = std::llround (beats * 60.0 / bpm * rate) + latency;
    const render::NoteSchedule schedule (notes, bpm, rate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    double sum = 0.0, reduction = 0.0;
    juce::int64 counted = 0;
    juce::int64 blockIndex = 0;

    for (juce::int64 pos = 0; pos < total; ++blockIndex)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - pos);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        block.clear();
        midi.clear();
        schedule.fillBlock (pos, n, midi);
        head.beginBlock (pos);
        processor.processBlock (block, midi);
        reduction += processor.gainReduction.load();

        const int from = (int) std::clamp<juce::int64> (latency - pos, 0, n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < n; ++i)
                sum += (double) block.getSample (ch, i) * block.getSample (ch, i);

        counted += 2 * (n - from);
        pos += n;
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);

    if (meanGainReduction != nullptr)
        *meanGainReduction = reduction / (double) std::max<juce::int64> (1, blockIndex);

    const double rms = std::sqrt (sum / (double) std::max<juce::int64> (1, counted));
    return rms > 1.0e-9 ? 20.0 * std::log10 (rms) : -180.0;
}

} // namespace morvanta::trims
