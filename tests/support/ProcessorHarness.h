#pragma once

#include "processor/MorvantaProcessor.h"

#include <optional>

// A play head that behaves like an LV2 host seen through the framework: it reports a position only
// in the blocks where the test sets one.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    void reportOnce (double bpm, double beat, bool playing)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (beat);
        info.setIsPlaying (playing);
        next = info;
    }

    void reportOnce (const PositionInfo& info) { next = info; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (onQuery)
            onQuery();

        auto result = next;
        next = {};
        return result;
    }

    std::function<void()> onQuery;

private:
    mutable juce::Optional<PositionInfo> next;
};

// Runs blocks through a processor the way a host does: a prepared stereo buffer and a MIDI buffer
// with room reserved up front.
struct BlockRunner
{
    explicit BlockRunner (MorvantaProcessor& p, double sampleRate = 48000.0, int maxBlock = 512)
        : processor (p), buffer (2, maxBlock)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
        processor.prepareToPlay (sampleRate, maxBlock);
        midi.ensureSize (8192);
    }

    // Like a host wrapper: the block is a view onto storage prepared up front, so running it
    // allocates nothing of the test's own.
    void run (int numSamples)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);
        processor.processBlock (block, midi);
        midi.clear();
    }

    MorvantaProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
