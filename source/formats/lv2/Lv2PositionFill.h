#pragma once

// Ardour and jalv describe the transport by bar and beat within the bar (time:bar,
// time:barBeat) and never send time:beat, the only key the framework's LV2 client reads a
// position from: without this, the plugin never learns where those hosts are.
//
// PositionFill is the processor's play head in the framework's place. It reads each block's
// time:Position objects itself, as the framework's reader does (the last one of a block counts;
// a block without one has no position) plus the quarter-note beat that bar and beat in the bar
// give when time:beat is missing, and hands the framework the sequence without them. Ardour sends
// a position every block: one walk over its properties here costs a fraction of completing it
// for the framework to parse again. Audio thread: the copy's buffer is sized once in the
// constructor.

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "formats/lv2/Lv2Sequence.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace morvanta
{

class PositionFill final : public juce::AudioPlayHead
{
public:
    // Message thread (instantiation). capacityBytes bounds the copy: a larger host sequence is
    // handed on whole, its positions read all the same.
    PositionFill (const LV2_URID_Map& map, uint32_t capacityBytes, double sampleRate);

    // Audio thread, before the framework's run(): takes the block's positions and returns the
    // sequence for the framework, the host's own when it held none. Every other event goes to
    // other (const LV2_Atom_Event*), in order.
    template <typename Other>
    const LV2_Atom_Sequence* process (const LV2_Atom_Sequence* host, Other&& other) noexcept;

    // Audio thread, inside the framework's run().
    juce::Optional<PositionInfo> getPosition() const override { return info; }

private:
    struct Fields
    {
        const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr,
                       *beatUnit = nullptr, *beatsPerBar = nullptr, *beatsPerMinute = nullptr;
    };

    bool isPosition (const LV2_Atom_Event* event) const noexcept;
    Fields fieldsOf (const LV2_Atom_Object* position) const noexcept;
    // The quarter-note position, by time:beat or by bar and beat in the bar; false for neither.
    bool beatOf (const Fields& f, double& beat) const noexcept;
    void read (const LV2_Atom_Object* position) noexcept;
    bool number (const LV2_Atom* atom, double& value) const noexcept;
    template <typename T>
    juce::Optional<T> hostNumber (const LV2_Atom* atom) const noexcept;

    std::vector<uint64_t> buffer; // 64-bit words keep events aligned
    juce::Optional<PositionInfo> info;
    double sampleRate;

    LV2_URID atomObject, atomBlank, atomBool, atomInt, atomLong, atomFloat, atomDouble, atomSequence;
    LV2_URID timePosition, timeFrame, timeSpeed, timeBar, timeBarBeat, timeBeat, timeBeatUnit, timeBeatsPerBar,
        timeBeatsPerMinute;
};

template <typename Other>
const LV2_Atom_Sequence* PositionFill::process (const LV2_Atom_Sequence* host, Other&& other) noexcept
{
    info.reset();

    // The framework reads nothing from an input that is not a sequence; neither does its play head.
    const bool isSequence = host != nullptr && host->atom.type == atomSequence;
    auto* out = reinterpret_cast<uint8_t*> (buffer.data());
    const auto* in = reinterpret_cast<const uint8_t*> (host);
    const size_t capacity = buffer.size() * 8;
    size_t written = 0; // 0 until the first position: the host's sequence serves until then
    bool fits = true;

    forEachEvent (host, [&] (const LV2_Atom_Event* event, uint32_t padded)
    {
        const auto* at = reinterpret_cast<const uint8_t*> (event);

        if (! (isSequence && isPosition (event)))
        {
            other (event);

            if (written > 0 && fits)
            {
                const uint32_t size = (uint32_t) sizeof (LV2_Atom_Event) + event->body.size;
                fits = written + padded <= capacity;

                if (fits)
                {
                    std::memcpy (out + written, at, size);
                    std::memset (out + written + size, 0, padded - size);
                    written += padded;
                }
            }

            return true;
        }

        read (reinterpret_cast<const LV2_Atom_Object*> (&event->body));

        // The first position: everything before it goes over as it is.
        if (written == 0)
        {
            written = (size_t) (at - in);
            fits = written <= capacity;

            if (fits)
                std::memcpy (out, in, written);
        }

        return true;
    });

    if (written == 0 || ! fits)
        return host;

    reinterpret_cast<LV2_Atom_Sequence*> (out)->atom.size = (uint32_t) (written - sizeof (LV2_Atom));
    return reinterpret_cast<const LV2_Atom_Sequence*> (out);
}

} // namespace morvanta
