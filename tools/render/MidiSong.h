#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace morvanta::render
{

// Where each tempo starts, in seconds and in beats (quarter notes); the first starts at 0.
class TempoMap
{
public:
    struct Segment
    {
        double seconds;
        double beats;
        double bpm;
    };

    explicit TempoMap (double bpm = 120.0);

    // A tempo from `beats` on; later than every tempo added before. A tempo at the same beat as
    // the last one replaces it.
    void addAtBeat (double beats, double bpm);

    // For timelines kept in seconds: a tempo from `seconds` on, later than every one before.
    void addAtSeconds (double seconds, double bpm);

    double secondsAtBeat (double beats) const noexcept;
    double beatAtSeconds (double seconds) const noexcept;
    const Segment& segmentAtSeconds (double seconds) const noexcept;

    const std::vector<Segment>& segments() const noexcept { return list; }

private:
    std::vector<Segment> list;
};

// A Standard MIDI File as the instrument hears it: the channel messages of every track merged
// into one time-ordered list (the file's order at a shared time, earlier tracks first), and the
// tempo map that places them.
struct MidiSong
{
    struct Event
    {
        double seconds;
        juce::MidiMessage message;
    };

    int format = 0;
    int numTracks = 0;
    std::vector<Event> events;
    TempoMap tempo;
    double endSeconds = 0.0;   // the latest track end, or the latest event when that is later
};

struct MidiSongResult
{
    std::optional<MidiSong> song;
    juce::String error;   // why the file cannot be read, without its name; empty on success
};

// fixedBpm places the file's ticks at that tempo instead of the file's own tempo map (files
// timed in SMPTE frames keep their times; only the beat the transport reports follows it).
MidiSongResult readMidiSong (const void* data, size_t size, std::optional<double> fixedBpm);
MidiSongResult readMidiSong (const juce::File& file, std::optional<double> fixedBpm);

// Songs are small; anything larger is not one this reader takes (it would hold millions of events).
constexpr juce::int64 kMaxMidiFileBytes = 8 * 1024 * 1024;

} // namespace morvanta::render
