#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class MorvantaProcessor;

namespace morvanta::render
{

constexpr int kExitIoFailure = 1;
constexpr int kExitUsage = 2;

// Reports the transport the way LV2 hosts do: a position in the first block only, none after;
// the processor carries it on by itself.
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead (double bpm, bool playing);

    void beginBlock (juce::int64 blockIndex) noexcept { firstBlock = blockIndex == 0; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    PositionInfo position;
    bool firstBlock = true;
};

// The notes as MIDI at their samples. At a shared sample note-offs come first, so a key struck
// again the moment it ends sounds again.
class NoteSchedule
{
public:
    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    NoteSchedule (const std::vector<NoteSpec>& notes, double bpm, double sampleRate);

    // The events in [blockStart, blockStart + numSamples), at their offsets into the block.
    void fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& midi) const;

    const std::vector<Event>& events() const noexcept { return list; }

private:
    std::vector<Event> list;
};

// The --input file, read block by block into both input channels; silence after its end.
class InputFeed
{
public:
    explicit InputFeed (std::unique_ptr<juce::AudioFormatReader> source);

    void read (juce::AudioBuffer<float>& block, juce::int64 position);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// Preset, text, phrases and parameters, in that order, as a host session would restore them.
void applyOptions (MorvantaProcessor& processor, const RenderOptions& options);

// One parameter in its own units, as a host's automation sets it.
void applySetting (MorvantaProcessor& processor, const ParamSetting& setting);

// The --at settings at their samples: the renderer cuts its blocks there and applies them before
// the block that starts on their sample.
class AutomationSchedule
{
public:
    struct Event
    {
        juce::int64 sample;
        ParamSetting setting;
    };

    AutomationSchedule (const std::vector<Automation>& automation, double bpm, double sampleRate);

    // The first sample after position where a setting is due; the largest int64 when none is.
    juce::int64 nextAfter (juce::int64 position) const noexcept;
    // Applies every setting due at or before position that was not applied yet.
    void applyDue (MorvantaProcessor& processor, juce::int64 position);

    const std::vector<Event>& events() const noexcept { return list; }

private:
    std::vector<Event> list;
    size_t next = 0;
};

struct RenderOutcome
{
    juce::String error;   // one line without the program name; empty on success
    int exitCode = 0;
    juce::File file;
    juce::int64 numSamples = 0;
    double seconds = 0.0;
    float peak = 0.0f;

    bool ok() const noexcept { return error.isEmpty(); }
};

// Renders to a file beside the output and moves it into place only when everything succeeded, so
// a failed render never leaves a partial file (and keeps an older one). Needs JUCE initialised.
RenderOutcome renderToFile (const RenderOptions& options);

// "OUT: 2.000 s, 48000 Hz, peak -6.0 dBFS (0.5012)"
juce::String summaryLine (const RenderOutcome& outcome, int sampleRate);

} // namespace morvanta::render
