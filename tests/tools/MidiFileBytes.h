#pragma once

// Standard MIDI Files written byte by byte, so each test shows exactly what the reader is given.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace morvanta::render::test
{

using Bytes = std::vector<std::uint8_t>;

inline void appendBigEndian (Bytes& out, std::uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) (v >> (8 * i)));
}

inline Bytes varLen (std::uint32_t v)
{
    Bytes out { (std::uint8_t) (v & 0x7f) };

    while ((v >>= 7) != 0)
        out.insert (out.begin(), (std::uint8_t) (0x80 | (v & 0x7f)));

    return out;
}

// A track's events, each a delta time and its bytes as they stand in the file.
class Track
{
public:
    Track& at (std::uint32_t delta, std::initializer_list<std::uint8_t> bytes)
    {
        const auto d = varLen (delta);
        data.insert (data.end(), d.begin(), d.end());
        data.insert (data.end(), bytes);
        return *this;
    }

    Track& tempo (std::uint32_t delta, std::uint32_t microsPerQuarter)
    {
        return at (delta, { 0xff, 0x51, 0x03, (std::uint8_t) (microsPerQuarter >> 16),
                            (std::uint8_t) (microsPerQuarter >> 8), (std::uint8_t) microsPerQuarter });
    }

    Track& end (std::uint32_t delta) { return at (delta, { 0xff, 0x2f, 0x00 }); }

    Bytes data;
};

inline Bytes midiFile (int format, std::uint16_t division, const std::vector<Track>& tracks)
{
    Bytes out { 'M', 'T', 'h', 'd' };
    appendBigEndian (out, 6, 4);
    appendBigEndian (out, (std::uint32_t) format, 2);
    appendBigEndian (out, (std::uint32_t) tracks.size(), 2);
    appendBigEndian (out, division, 2);

    for (const auto& t : tracks)
    {
        out.insert (out.end(), { 'M', 'T', 'r', 'k' });
        appendBigEndian (out, (std::uint32_t) t.data.size(), 4);
        out.insert (out.end(), t.data.begin(), t.data.end());
    }

    return out;
}

// Format 1 at 480 ticks per beat: a tempo track (100 BPM, 150 BPM from beat 2, ending at beat 4),
// the voice on channel 2 written with running status and a note-on of velocity 0 as its note-off,
// and a second track on channel 10 whose key strikes at beat 2 as the first track's does.
inline Bytes songWithTempoTrack()
{
    Track tempo;
    tempo.at (0, { 0xff, 0x03, 0x05, 'T', 'e', 'm', 'p', 'o' })
        .tempo (0, 600000)
        .tempo (960, 400000)
        .end (960);

    Track voice;
    voice.at (0, { 0x91, 60, 100 })          // beat 0
        .at (240, { 0xe1, 0x00, 0x50 })      // beat 0.5: pitch bend up
        .at (0, { 0x00, 0x60 })              // running status: another bend
        .at (720, { 0x91, 60, 0 })           // beat 2: note-on of velocity 0 ends the note
        .at (0, { 64, 90 })                  // running status: the next note
        .at (480, { 0xb1, 64, 127 })         // beat 3: sustain pedal
        .at (0, { 0xf0, 0x03, 0x7e, 0x7f, 0xf7 })   // system exclusive, not passed on
        .at (240, { 0x81, 64, 0 })           // beat 3.5
        .end (0);

    Track drums;
    drums.at (960, { 0x99, 36, 80 }).at (0, { 0x89, 36, 0 }).end (0);

    return midiFile (1, 480, { tempo, voice, drums });
}

} // namespace morvanta::render::test
