#include "MidiSong.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morvanta::render
{

//==================================================================================================
TempoMap::TempoMap (double bpm)
{
    list.push_back ({ 0.0, 0.0, bpm });
}

void TempoMap::addAtBeat (double beats, double bpm)
{
    jassert (beats >= list.back().beats);

    if (beats <= list.back().beats)
    {
        list.back().bpm = bpm;
        return;
    }

    list.push_back ({ secondsAtBeat (beats), beats, bpm });
}

void TempoMap::addAtSeconds (double seconds, double bpm)
{
    jassert (seconds >= list.back().seconds);

    if (seconds <= list.back().seconds)
    {
        list.back().bpm = bpm;
        return;
    }

    list.push_back ({ seconds, beatAtSeconds (seconds), bpm });
}

double TempoMap::secondsAtBeat (double beats) const noexcept
{
    auto it = std::upper_bound (list.begin(), list.end(), beats, [] (double b, const Segment& s) { return b < s.beats; });
    const Segment& s = it == list.begin() ? list.front() : *std::prev (it);
    return s.seconds + (beats - s.beats) * 60.0 / s.bpm;
}

double TempoMap::beatAtSeconds (double seconds) const noexcept
{
    const Segment& s = segmentAtSeconds (seconds);
    return s.beats + (seconds - s.seconds) * s.bpm / 60.0;
}

const TempoMap::Segment& TempoMap::segmentAtSeconds (double seconds) const noexcept
{
    auto it = std::upper_bound (list.begin(), list.end(), seconds, [] (double t, const Segment& s) { return t < s.seconds; });
    return it == list.begin() ? list.front() : *std::prev (it);
}

//==================================================================================================
namespace
{

struct TickEvent
{
    juce::int64 tick;
    juce::MidiMessage message;
};

struct TempoChange
{
    juce::int64 tick;
    std::uint32_t microsPerQuarter;
};

std::uint32_t bigEndian (const std::uint8_t* p, int bytes) noexcept
{
    std::uint32_t v = 0;

    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];

    return v;
}

enum class VarLen { ok, truncated, tooLong };

// At most four bytes, as the file format allows: 28 bits.
VarLen readVarLen (const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& out) noexcept
{
    out = 0;

    for (int i = 0; i < 4; ++i)
    {
        if (p == end)
            return VarLen::truncated;

        const std::uint8_t b = *p++;
        out = (out << 7) | (b & 0x7fu);

        if ((b & 0x80) == 0)
            return VarLen::ok;
    }

    return VarLen::tooLong;
}

juce::String hex (int byte)
{
    return "0x" + juce::String::toHexString (byte).toUpperCase().paddedLeft ('0', 2);
}

// One MTrk chunk's events; returns why it cannot be read, or an empty string.
juce::String readTrack (const std::uint8_t* p, const std::uint8_t* end, int number, std::vector<TickEvent>& events,
                        std::vector<TempoChange>& tempos, juce::int64& endTick)
{
    const juce::String track = "track " + juce::String (number);
    const juce::String truncated = "truncated: " + track + " ends in the middle of an event";

    juce::int64 tick = 0;
    std::uint8_t running = 0;

    const auto length = [&] (std::uint32_t& out) -> juce::String
    {
        switch (readVarLen (p, end, out))
        {
            case VarLen::ok:        return {};
            case VarLen::truncated: return truncated;
            case VarLen::tooLong:   break;
        }

        return track + " has a number longer than four bytes at tick " + juce::String (tick);
    };

    while (p < end)
    {
        std::uint32_t delta = 0;

        if (auto error = length (delta); error.isNotEmpty())
            return error;

        tick += delta;

        if (p == end)
            return truncated;

        std::uint8_t status = *p;

        if (status & 0x80)
        {
            ++p;
        }
        else
        {
            // Running status: the data bytes of another message of the last channel status.
            if (running == 0)
                return track + " has a data byte without a status at tick " + juce::String (tick);

            status = running;
        }

        if (status < 0xf0)
        {
            // Program change and channel pressure carry one data byte, the others two.
            const int numData = (status & 0xe0) == 0xc0 ? 1 : 2;

            if (end - p < numData)
                return truncated;

            for (int i = 0; i < numData; ++i)
                if (p[i] & 0x80)
                    return track + " has a status byte " + hex (p[i]) + " where data belongs at tick " + juce::String (tick);

            events.push_back ({ tick, numData == 1 ? juce::MidiMessage (status, p[0]) : juce::MidiMessage (status, p[0], p[1]) });
            running = status;
            p += numData;
        }
        else if (status == 0xf0 || status == 0xf7 || status == 0xff)
        {
            // System exclusive and meta events cancel running status.
            running = 0;
            int type = -1;

            if (status == 0xff)
            {
                if (p == end)
                    return truncated;

                type = *p++;
            }

            std::uint32_t size = 0;

            if (auto error = length (size); error.isNotEmpty())
                return error;

            if ((std::uint64_t) (end - p) < size)
                return truncated;

            if (type == 0x51 && size >= 3)
            {
                // A tempo of zero microseconds per beat would put every later event at one instant.
                if (const auto micros = bigEndian (p, 3); micros > 0)
                    tempos.push_back ({ tick, micros });
            }

            p += size;

            if (type == 0x2f)
            {
                endTick = tick;
                return {};
            }
        }
        else
        {
            return track + " has an unknown status byte " + hex (status) + " at tick " + juce::String (tick);
        }
    }

    // No end-of-track event: the track ends with its last event.
    endTick = tick;
    return {};
}

MidiSongResult failed (const juce::String& error)
{
    MidiSongResult result;
    result.error = error;
    return result;
}

} // namespace

MidiSongResult readMidiSong (const void* data, size_t size, std::optional<double> fixedBpm)
{
    const auto* const begin = static_cast<const std::uint8_t*> (data);
    const auto* const end = begin + size;
    const char* const notMidi = "not a Standard MIDI File";

    if (size < 4 || std::memcmp (begin, "MThd", 4) != 0)
        return failed (size > 0 && size < 4 && std::memcmp (begin, "MThd", size) == 0 ? "truncated: the header is incomplete" : notMidi);

    if (size < 14)
        return failed ("truncated: the header is incomplete");

    const auto headerSize = bigEndian (begin + 4, 4);

    if (headerSize < 6)
        return failed (juce::String (notMidi) + " (its header is too short)");

    if (headerSize > size - 8)
        return failed ("truncated: the header is incomplete");

    const int format = (int) bigEndian (begin + 8, 2);
    const int numTracks = (int) bigEndian (begin + 10, 2);
    const auto division = bigEndian (begin + 12, 2);

    if (format > 2)
        return failed ("unknown MIDI file format " + juce::String (format));

    if (numTracks == 0)
        return failed ("the file has no tracks");

    // Ticks per quarter note, or SMPTE frames per second times ticks per frame.
    int ticksPerQuarter = 0;
    double ticksPerSecond = 0.0;

    if (division & 0x8000)
    {
        const int frames = -(int) (std::int8_t) (division >> 8);
        const int perFrame = (int) (division & 0xff);

        if ((frames != 24 && frames != 25 && frames != 29 && frames != 30) || perFrame == 0)
            return failed ("its time division 0x" + juce::String::toHexString ((int) division).toUpperCase()
                           + " is neither ticks per beat nor SMPTE frames");

        ticksPerSecond = (frames == 29 ? 30000.0 / 1001.0 : (double) frames) * perFrame;
    }
    else
    {
        if (division == 0)
            return failed ("its time division is 0 ticks per beat");

        ticksPerQuarter = (int) division;
    }

    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    juce::int64 endTick = 0;
    const auto* p = begin + 8 + headerSize;

    for (int track = 1; track <= numTracks;)
    {
        if (end - p < 8)
            return failed ("truncated: " + juce::String (track - 1) + " of " + juce::String (numTracks) + " tracks");

        const bool isTrack = std::memcmp (p, "MTrk", 4) == 0;
        const auto chunkSize = bigEndian (p + 4, 4);
        p += 8;

        if ((std::uint64_t) (end - p) < chunkSize)
            return failed (isTrack ? "truncated: track " + juce::String (track) + " ends after the file"
                                   : juce::String ("truncated: a chunk ends after the file"));

        // Chunks of other kinds are skipped, as the file format asks of readers.
        if (isTrack)
        {
            juce::int64 trackEnd = 0;

            if (auto error = readTrack (p, p + chunkSize, track, events, tempos, trackEnd); error.isNotEmpty())
                return failed (error);

            endTick = std::max (endTick, trackEnd);
            ++track;
        }

        p += chunkSize;
    }

    const auto byTick = [] (const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort (events.begin(), events.end(), byTick);
    std::stable_sort (tempos.begin(), tempos.end(), byTick);

    MidiSong song;
    song.format = format;
    song.numTracks = numTracks;

    const auto bpmOf = [] (const TempoChange& t) { return 60.0e6 / (double) t.microsPerQuarter; };
    song.tempo = TempoMap (fixedBpm.value_or (120.0));

    // SMPTE-timed files keep their times; their tempo only sets where the beats fall.
    if (! fixedBpm)
    {
        for (const auto& t : tempos)
        {
            if (ticksPerQuarter > 0)
                song.tempo.addAtBeat ((double) t.tick / ticksPerQuarter, bpmOf (t));
            else
                song.tempo.addAtSeconds ((double) t.tick / ticksPerSecond, bpmOf (t));
        }
    }

    const auto secondsAt = [&] (juce::int64 tick)
    {
        return ticksPerQuarter > 0 ? song.tempo.secondsAtBeat ((double) tick / ticksPerQuarter) : (double) tick / ticksPerSecond;
    };

    song.events.reserve (events.size());

    for (auto& e : events)
        song.events.push_back ({ secondsAt (e.tick), std::move (e.message) });

    song.endSeconds = secondsAt (endTick);
    return { std::move (song), {} };
}

MidiSongResult readMidiSong (const juce::File& file, std::optional<double> fixedBpm)
{
    if (! file.existsAsFile())
        return failed (file.isDirectory() ? "it is a folder" : "no such file");

    if (! file.hasReadAccess())
        return failed ("permission denied");

    if (file.getSize() > kMaxMidiFileBytes)
        return failed ("it is larger than " + juce::String (kMaxMidiFileBytes / (1024 * 1024)) + " MB, too large for a MIDI song");

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return failed ("it could not be read");

    return readMidiSong (data.getData(), data.getSize(), fixedBpm);
}

} // namespace morvanta::render
