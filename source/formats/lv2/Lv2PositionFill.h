#pragma once

// Ardour and jalv describe the transport by bar and beat within the bar (time:bar,
// time:barBeat) and never send time:beat, the only key the framework's LV2 client reads a
// position from: without this, the plugin never learns where those hosts are.
//
// PositionFill copies the host's input sequence into a buffer of its own, adding time:beat
// (quarter notes since the origin) to every time:Position that lacks it. Everything else passes
// through byte for byte. Audio thread: the buffer is sized once in the constructor.

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

namespace morvanta
{

class PositionFill
{
public:
    // Message thread (instantiation). capacityBytes bounds the copy: a larger host sequence is
    // passed through unchanged.
    PositionFill (const LV2_URID_Map& map, uint32_t capacityBytes);

    // The sequence to hand on: the copy when a position was completed, else the host's own.
    const LV2_Atom_Sequence* process (const LV2_Atom_Sequence* host) noexcept;

    // The quarter-note position a time:Position object gives, by time:beat or by bar and beat in
    // the bar; false when it gives neither.
    bool beatOf (const LV2_Atom_Object* position, double& beat) const noexcept;

private:
    bool needsBeat (const LV2_Atom_Event* event, double& beat) const noexcept;
    bool number (const LV2_Atom* atom, double& value) const noexcept;

    std::vector<uint64_t> buffer; // 64-bit words keep events aligned

    LV2_URID atomObject, atomBlank, atomInt, atomLong, atomFloat, atomDouble;
    LV2_URID timePosition, timeBeat, timeBar, timeBarBeat, timeBeatsPerBar, timeBeatUnit;
};

} // namespace morvanta
