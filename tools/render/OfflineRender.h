#pragma once

#include "MidiSong.h"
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

// Reports the transport the way LV2 hosts do: a position in the first block and in the first block
// of each new tempo, none in between; the processor carries it on by itself. The renderer ends a
// block where the tempo changes, so every block has one tempo.
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead (const TempoMap& tempo, double sampleRate, bool playing);

    void beginBlock (juce::int64 startSample) noexcept;
    juce::Optional<PositionInfo> getPosition() const override;

    // Where a block from `start` ends: blockSize samples on, at `total`, or where a new tempo
    // starts, whichever comes first.
    juce::int64 blockEnd (juce::int64 start, int blockSize, juce::int64 total) const noexcept;

private:
    TempoMap tempo;
    double rate;
    std::vector<juce::int64> starts;   // the sample each tempo of the map starts at
    PositionInfo position;
    int segment = -1;
    bool report = false;
};

// MIDI at its samples. At a shared sample note-offs come first, so a key struck again the moment
// it ends sounds again; and a note-off never comes before or with its own note-on, so even a note
// of no length sounds.
class NoteSchedule
{
public:
    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    // Events in any time order; at a shared sample in the order they sound.
    explicit NoteSchedule (std::vector<Event> events);

    NoteSchedule (const std::vector<NoteSpec>& notes, double bpm, double sampleRate);

    // The song's channel messages, at the render's rate.
    NoteSchedule (const MidiSong& song, double sampleRate);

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

    AutomationSchedule (const std::vector<Automation>& automation, const TempoMap& tempo, double sampleRate);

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
