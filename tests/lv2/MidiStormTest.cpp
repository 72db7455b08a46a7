// MIDI the way broken keyboards, sequencers and hosts really send it: everything a note can do in
// one block, and the bytes an instrument has to ignore without a trace.

#include "Validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace morvanta::lv2test
{
namespace
{

struct Mode
{
    float play;
    bool rolling;
};

const Mode modes[] { { 0, false }, { 0, true }, { 1, false }, { 1, true }, { 2, false }, { 2, true } };

std::string describe (const Mode& m)
{
    return "play " + std::to_string ((int) m.play) + (m.rolling ? ", transport rolling" : ", transport stopped");
}

// Messages the plugin must not react to: system real-time and common messages, undefined
// statuses, system exclusive of every length (and broken ones), running status (which LV2 forbids),
// channel messages it has no use for (including the mode controllers 122 and 124..127; the wheels,
// the sustain pedal and 121 are played), malformed notes and controllers with a data byte above
// 127 or a byte missing, and an empty event.
const std::vector<std::vector<uint8_t>>& junk()
{
    static const std::vector<std::vector<uint8_t>> messages = []
    {
        std::vector<std::vector<uint8_t>> m {
            { 0xf8 }, { 0xfa }, { 0xfb }, { 0xfc }, { 0xfe }, { 0xff },
            { 0xf1, 0x23 }, { 0xf2, 0x10, 0x20 }, { 0xf3, 0x05 }, { 0xf6 }, { 0xf4 }, { 0xf5 }, { 0xf9 }, { 0xfd },
            { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 }, { 0xf0, 0x43, 0x12 }, { 0xf7 },
            { 0x40, 0x7f }, { 0x3c, 0x00 }, { 0x7f },
            { 0xa0, 60, 100 }, { 0xb0, 7, 0 }, { 0xb0, 11, 90 }, { 0xb0, 33, 5 },
            { 0xb0, 122, 0 }, { 0xb0, 124, 0 }, { 0xb0, 125, 0 }, { 0xb0, 126, 1 }, { 0xb0, 127, 0 },
            { 0xc0, 7 }, { 0xd0, 90 }, { 0xb0, 64 }, { 0xb0, 1, 0x80 }, { 0xe0, 0x7f }, { 0xe0, 0x00, 0xc0 },
            { 0x90, 0xc8, 0x64 }, { 0x90, 0x3c, 0xff }, { 0x80, 0xbc, 0x00 }, { 0x90, 0x3c }, { 0xb0, 123 }, { 0xb0, 0xfb, 0 },
            {},
        };

        // A sample dump's worth of system exclusive.
        std::vector<uint8_t> dump { 0xf0, 0x7e, 0x00, 0x02 };

        for (int i = 0; i < 200; ++i)
            dump.push_back ((uint8_t) (i * 37 % 128));

        dump.push_back (0xf7);
        m.push_back (dump);
        return m;
    }();

    return messages;
}

// One block of notes, the same for the reference and the instance that also gets the junk.
void queueNotes (Instance& instance, int block, uint32_t frames)
{
    const uint32_t last = frames - 1;

    switch (block % 12)
    {
        case 0:  instance.noteOn (0, 48, 100); instance.noteOn (last / 2, 55, 90); break;
        case 3:  instance.noteOn (last, 60, 1); break;
        case 4:  instance.noteOff (0, 55); instance.noteOff (last / 3, 48); break;
        case 6:  instance.noteOn (7 % frames, 52, 127); instance.midi (last, { 0x90, 52, 0 }); break;
        case 7:  instance.noteOff (last, 77); break; // never held
        case 8:  instance.noteOn (0, 64, 80); instance.noteOn (0, 67, 80); break;
        case 10: instance.controller (last, 123, 0); break;
        case 11: instance.noteOn (0, 43, 100); instance.controller (last / 2, 120, 0); break;
        default: break;
    }
}

void start (Instance& instance, const Mode& mode)
{
    instance.setParameter (0, "play", mode.play);

    if (mode.rolling)
        instance.transport().start();
}

// The same notes with and without a storm of messages to ignore must sound the same, sample
// for sample: an ignored message leaves no trace, not even a split in the rendering.
TEST (MidiStorm, IgnoredMessagesLeaveNoTrace)
{
    const uint32_t frames = 256;

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (describe (mode));
        Rig clean, stormy;
        start (*clean, mode);
        start (*stormy, mode);

        size_t differing = 0, firstDifference = 0;
        double loudness = 0.0;

        for (int b = 0; b < 60; ++b)
        {
            queueNotes (*clean, b, frames);
            queueNotes (*stormy, b, frames);

            // Every junk message at a frame of its own, at the same frames as the notes, and on
            // the last frame.
            const auto& messages = junk();

            for (size_t i = 0; i < messages.size(); ++i)
            {
                const auto frame = (uint32_t) ((b * 31 + (int) i * 7) % (int) frames);
                stormy->midi (i % 3 == 0 ? 0u : i % 3 == 1 ? frame : frames - 1, messages[i]);
            }

            clean.run (frames);
            stormy.run (frames);

            for (size_t ch = 0; ch < 2; ++ch)
            {
                for (uint32_t i = 0; i < frames; ++i)
                {
                    const float a = clean->output (ch)[i], s = stormy->output (ch)[i];
                    loudness += (double) a * a;

                    if (a != s && differing++ == 0)
                        firstDifference = (size_t) b * frames + i;
                }
            }
        }

        EXPECT_GT (loudness, 1e-3) << "the notes alone must be heard for the comparison to mean anything";
        EXPECT_EQ (differing, 0u) << "first difference at frame " << firstDifference;
        expectClean (clean);
        expectClean (stormy);
    }
}

} // namespace
} // namespace morvanta::lv2test
