#include "MidiFileBytes.h"
#include "MidiSong.h"
#include "OfflineRender.h"

#include "processor/Transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace morvanta;
using namespace morvanta::render;
using namespace morvanta::render::test;

namespace
{

MidiSongResult read (const Bytes& bytes, std::optional<double> fixedBpm = std::nullopt)
{
    return readMidiSong (bytes.data(), bytes.size(), fixedBpm);
}

struct Expected
{
    double seconds;
    std::vector<std::uint8_t> bytes;   // the message as the instrument receives it
};

void expectEvents (const MidiSong& song, const std::vector<Expected>& expected, const char* what)
{
    ASSERT_EQ (song.events.size(), expected.size()) << what;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& m = song.events[i].message;
        EXPECT_NEAR (song.events[i].seconds, expected[i].seconds, 1.0e-12) << what << ", event " << i;
        EXPECT_EQ (std::vector<std::uint8_t> (m.getRawData(), m.getRawData() + m.getRawDataSize()), expected[i].bytes)
            << what << ", event " << i;
    }
}

} // namespace

TEST (MidiSong, FormatOneMergesTracksAtTheTempoTrackTimes)
{
    const auto result = read (songWithTempoTrack());
    ASSERT_TRUE (result.song.has_value()) << result.error;
    const auto& song = *result.song;

    EXPECT_EQ (song.format, 1);
    EXPECT_EQ (song.numTracks, 3);

    // 100 BPM (0.6 s a beat) to beat 2, then 150 BPM (0.4 s a beat). Meta and system exclusive
    // events stay behind; at a shared time the earlier track's events come first.
    expectEvents (song, {
        { 0.0, { 0x91, 60, 100 } },
        { 0.3, { 0xe1, 0x00, 0x50 } },
        { 0.3, { 0xe1, 0x00, 0x60 } },
        { 1.2, { 0x91, 60, 0 } },
        { 1.2, { 0x91, 64, 90 } },
        { 1.2, { 0x99, 36, 80 } },
        { 1.2, { 0x89, 36, 0 } },
        { 1.6, { 0xb1, 64, 127 } },
        { 1.8, { 0x81, 64, 0 } },
    }, "own tempo");
    EXPECT_NEAR (song.endSeconds, 2.0, 1.0e-12);

    const auto& tempo = song.tempo.segments();
    ASSERT_EQ (tempo.size(), 2u);
    EXPECT_EQ (tempo[0].bpm, 100.0);
    EXPECT_NEAR (tempo[1].seconds, 1.2, 1.0e-12);
    EXPECT_EQ (tempo[1].beats, 2.0);
    EXPECT_EQ (tempo[1].bpm, 150.0);
    EXPECT_NEAR (song.tempo.beatAtSeconds (1.6), 3.0, 1.0e-12);

    // A tempo given instead places the ticks at that tempo, and the map is that tempo alone.
    const auto at60 = read (songWithTempoTrack(), 60.0);
    ASSERT_TRUE (at60.song.has_value()) << at60.error;
    std::vector<double> seconds;

    for (const auto& e : at60.song->events)
        seconds.push_back (e.seconds);

    EXPECT_EQ (seconds, (std::vector<double> { 0.0, 0.5, 0.5, 2.0, 2.0, 2.0, 2.0, 3.0, 3.5 }));
    EXPECT_EQ (at60.song->endSeconds, 4.0);
    ASSERT_EQ (at60.song->tempo.segments().size(), 1u);
    EXPECT_EQ (at60.song->tempo.segments()[0].bpm, 60.0);
}

TEST (MidiSong, FormatZeroWithRunningStatusATempoChangeAndSmpteTime)
{
    // One-data-byte messages under running status, and a tempo change inside the only track.
    Track track;
    track.at (0, { 0xc3, 5 })
        .at (0, { 6 })
        .tempo (96, 1000000)         // beat 1 (0.5 s at the default 120 BPM): 60 BPM
        .at (0, { 0x93, 72, 100 })
        .at (96, { 0xd3, 40 })       // beat 2: 1.5 s
        .at (48, { 41 })             // beat 2.5
        .at (48, { 0x83, 72, 64 })   // beat 3
        .end (0);

    const auto result = read (midiFile (0, 96, { track }));
    ASSERT_TRUE (result.song.has_value()) << result.error;
    EXPECT_EQ (result.song->format, 0);
    expectEvents (*result.song, {
        { 0.0, { 0xc3, 5 } },
        { 0.0, { 0xc3, 6 } },
        { 0.5, { 0x93, 72, 100 } },
        { 1.5, { 0xd3, 40 } },
        { 2.0, { 0xd3, 41 } },
        { 2.5, { 0x83, 72, 64 } },
    }, "ticks per beat");
    EXPECT_EQ (result.song->endSeconds, 2.5);

    // 25 frames of 40 ticks: 1000 ticks a second, whatever the tempo; the tempo places the beats.
    Track smpte;
    smpte.at (250, { 0x90, 60, 100 }).tempo (250, 1000000).at (1000, { 0x80, 60, 0 }).end (500);
    const auto timed = read (midiFile (0, 0xe728, { smpte }));
    ASSERT_TRUE (timed.song.has_value()) << timed.error;
    expectEvents (*timed.song, { { 0.25, { 0x90, 60, 100 } }, { 1.5, { 0x80, 60, 0 } } }, "SMPTE");
    EXPECT_EQ (timed.song->endSeconds, 2.0);
    EXPECT_NEAR (timed.song->tempo.beatAtSeconds (1.5), 2.0, 1.0e-12);   // one beat at 120, one at 60
}

TEST (MidiSong, UnreadableFilesSayWhy)
{
    const auto header = [] (int format, int tracks, std::uint16_t division)
    {
        Bytes b { 'M', 'T', 'h', 'd', 0, 0, 0, 6 };
        appendBigEndian (b, (std::uint32_t) format, 2);
        appendBigEndian (b, (std::uint32_t) tracks, 2);
        appendBigEndian (b, division, 2);
        return b;
    };

    const auto oneTrack = [] (const Track& t) { return midiFile (0, 480, { t }); };
    auto hugeChunk = header (0, 1, 480);
    hugeChunk.insert (hugeChunk.end(), { 'M', 'T', 'r', 'k', 0xff, 0xff, 0xff, 0xff, 0x00, 0xff, 0x2f, 0x00 });
    const std::string text = "This is a text file, not a song.\n";

    const struct { Bytes bytes; const char* error; } cases[] {
        { {}, "not a Standard MIDI File" },
        { Bytes (text.begin(), text.end()), "not a Standard MIDI File" },
        { { 'M', 'T', 'h' }, "truncated: the header is incomplete" },
        { { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 }, "truncated: the header is incomplete" },
        { { 'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 1, 0, 1, 1, 0xe0 }, "not a Standard MIDI File (its header is too short)" },
        { header (3, 1, 480), "unknown MIDI file format 3" },
        { header (1, 0, 480), "the file has no tracks" },
        { header (1, 1, 0), "its time division is 0 ticks per beat" },
        { header (1, 1, 0xe800), "its time division 0xE800 is neither ticks per beat nor SMPTE frames" },
        { header (1, 1, 0x9c28), "its time division 0x9C28 is neither ticks per beat nor SMPTE frames" },
        { header (1, 2, 480), "truncated: 0 of 2 tracks" },
        { hugeChunk, "truncated: track 1 ends after the file" },
        { oneTrack (Track().at (0, { 60, 100 })), "track 1 has a data byte without a status at tick 0" },
        // Meta and system exclusive events end running status.
        { oneTrack (Track().at (0, { 0x90, 60, 100 }).at (10, { 0xff, 0x01, 0x00 }).at (10, { 62, 100 })),
          "track 1 has a data byte without a status at tick 20" },
        { oneTrack (Track().at (0, { 0x90, 60, 100 }).at (10, { 0xf0, 0x01, 0xf7 }).at (10, { 62, 100 })),
          "track 1 has a data byte without a status at tick 20" },
        { oneTrack (Track().at (0, { 0x90, 60, 0x90 })), "track 1 has a status byte 0x90 where data belongs at tick 0" },
        { oneTrack (Track().at (5, { 0xf4 })), "track 1 has an unknown status byte 0xF4 at tick 5" },
        { oneTrack (Track().at (0, { 0x90, 60, 100 }).at (0, { 0xff, 0x01, 0x80, 0x80, 0x80, 0x80, 0x01 })),
          "track 1 has a number longer than four bytes at tick 0" },
        { oneTrack (Track().at (0, { 0x90, 60 })), "truncated: track 1 ends in the middle of an event" },
        { oneTrack (Track().at (0, { 0xff, 0x01, 0x05, 'a' })), "truncated: track 1 ends in the middle of an event" },
        { oneTrack (Track().at (0, { 0x90, 60, 100 }).at (10, {})), "truncated: track 1 ends in the middle of an event" },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.bytes);
        EXPECT_FALSE (result.song.has_value()) << c.error;
        EXPECT_EQ (result.error, c.error);
    }
}

// Cut anywhere, a song is an error and never a shorter song; changed anywhere, it is read or
// refused, and what is read is in time order.
TEST (MidiSong, TruncatedOrDamagedSongsFailCleanly)
{
    const auto song = songWithTempoTrack();

    for (size_t size = 0; size < song.size(); ++size)
    {
        const auto result = readMidiSong (song.data(), size, std::nullopt);
        ASSERT_FALSE (result.song.has_value()) << "cut at " << size;
        EXPECT_TRUE (result.error.startsWith ("truncated: ") || (size < 4 && result.error == "not a Standard MIDI File"))
            << "cut at " << size << ": " << result.error;
    }

    const auto readOrRefused = [] (const Bytes& bytes, const std::string& what)
    {
        const auto result = read (bytes);

        if (! result.song)
        {
            EXPECT_TRUE (result.error.isNotEmpty()) << what;
            return;
        }

        double last = 0.0;

        for (const auto& e : result.song->events)
        {
            ASSERT_TRUE (std::isfinite (e.seconds) && e.seconds >= last) << what;
            ASSERT_LT (e.message.getRawData()[0], 0xf0) << what;
            last = e.seconds;
        }

        EXPECT_GE (result.song->endSeconds, last) << what;
    };

    for (size_t at = 0; at < song.size(); ++at)
    {
        for (const std::uint8_t value : { 0x00, 0x7f, 0x80, 0xff })
        {
            auto damaged = song;
            damaged[at] = value;
            readOrRefused (damaged, "byte " + std::to_string (at) + " = " + std::to_string (value));
        }
    }

    juce::Random random (24);
    Bytes noise (4096);

    for (int round = 0; round < 50; ++round)
    {
        for (auto& b : noise)
            b = (std::uint8_t) random.nextInt (256);

        EXPECT_EQ (read (noise).error, "not a Standard MIDI File");

        auto behindHeader = midiFile (1, 480, {});
        behindHeader[11] = 1;
        behindHeader.insert (behindHeader.end(), { 'M', 'T', 'r', 'k', 0, 0, 0x10, 0 });
        behindHeader.insert (behindHeader.end(), noise.begin(), noise.end());
        readOrRefused (behindHeader, "noise round " + std::to_string (round));
    }
}

TEST (MidiSong, FilesThatCannotBeOpenedOrAreTooLarge)
{
    const auto dir = juce::File::createTempFile ("morvanta-midi-test");
    ASSERT_TRUE (dir.createDirectory());
    const auto large = dir.getChildFile ("large.mid");
    const auto song = songWithTempoTrack();
    ASSERT_TRUE (large.replaceWithData (song.data(), song.size()));
    ASSERT_TRUE (readMidiSong (large, std::nullopt).song.has_value());

    std::filesystem::resize_file (large.getFullPathName().toStdString(), (std::uintmax_t) kMaxMidiFileBytes + 1);

    EXPECT_EQ (readMidiSong (large, std::nullopt).error, "it is larger than 8 MB, too large for a MIDI song");
    EXPECT_EQ (readMidiSong (dir.getChildFile ("missing.mid"), std::nullopt).error, "no such file");
    EXPECT_EQ (readMidiSong (dir, std::nullopt).error, "it is a folder");
    dir.deleteRecursively();
}

TEST (MidiSong, ScheduleKeepsEveryNoteAndStrikesAKeyAgainWhereItEnds)
{
    const auto result = read (songWithTempoTrack());
    ASSERT_TRUE (result.song.has_value()) << result.error;
    const NoteSchedule schedule (*result.song, 48000.0);

    // At 1.2 s: the voice's key 60 ends (a note-on of velocity 0) before key 64 starts, and the
    // drum's note of no length ends one sample after it starts instead of before it.
    std::vector<std::pair<juce::int64, std::vector<int>>> got;

    for (const auto& e : schedule.events())
        got.push_back ({ e.sample, { e.message.getRawData()[0], e.message.getRawData()[1] } });

    const std::vector<std::pair<juce::int64, std::vector<int>>> expected {
        { 0, { 0x91, 60 } }, { 14400, { 0xe1, 0x00 } }, { 14400, { 0xe1, 0x00 } },
        { 57600, { 0x91, 60 } }, { 57600, { 0x91, 64 } }, { 57600, { 0x99, 36 } }, { 57601, { 0x89, 36 } },
        { 76800, { 0xb1, 64 } }, { 86400, { 0x81, 64 } },
    };
    EXPECT_EQ (got, expected);
    EXPECT_EQ (schedule.events()[3].message.getVelocity(), 0);
}

// The transport the processor follows is the song's: at the start of every block its tracker
// reads the beat and tempo of the map, with a position reported only where the tempo changes.
TEST (OfflinePlayHead, TheProcessorsTransportFollowsTheTempoMap)
{
    TempoMap map (100.0);
    map.addAtBeat (2.0, 150.0);    // at 1.2 s
    map.addAtBeat (2.5, 47.0);     // at 1.4 s
    const double rate = 48000.0;
    const juce::int64 total = 3 * 48000;

    for (const int blockSize : { 256, 1000, 37, 8192 })
    {
        OfflinePlayHead head (map, rate, true);
        TransportTracker tracker;
        std::vector<juce::int64> reportedAt;

        for (juce::int64 pos = 0; pos < total;)
        {
            const auto end = head.blockEnd (pos, blockSize, total);
            ASSERT_GT (end, pos);
            ASSERT_LE (end - pos, blockSize);
            head.beginBlock (pos);
            const auto position = head.getPosition();

            if (position.hasValue())
                reportedAt.push_back (pos);

            const auto state = tracker.next (position, (int) (end - pos), rate);
            // Half a sample on: a tempo starts at the sample nearest its time.
            const double seconds = ((double) pos + 0.5) / rate;
            ASSERT_NEAR (state.beat, map.beatAtSeconds ((double) pos / rate), 1.0e-9) << "block " << blockSize << " at " << pos;
            ASSERT_EQ (state.bpm, map.segmentAtSeconds (seconds).bpm) << "block " << blockSize << " at " << pos;
            ASSERT_TRUE (state.playing);
            pos = end;
        }

        EXPECT_EQ (reportedAt, (std::vector<juce::int64> { 0, 57600, 67200 })) << "block " << blockSize;
    }

    // One tempo: a position in the first block only, as before there were maps.
    OfflinePlayHead steady (TempoMap (95.0), rate, false);
    steady.beginBlock (0);
    const auto first = steady.getPosition();
    ASSERT_TRUE (first.hasValue());
    EXPECT_EQ (first->getBpm().orFallback (0.0), 95.0);
    EXPECT_EQ (first->getPpqPosition().orFallback (-1.0), 0.0);
    EXPECT_FALSE (first->getIsPlaying());
    EXPECT_EQ (steady.blockEnd (0, 256, 100000), 256);

    steady.beginBlock (256);
    EXPECT_FALSE (steady.getPosition().hasValue());
}
