#pragma once

#include <lv2/atom/atom.h>

// The SDK's object iteration macros trip -Wparentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop

#include <cstdint>

namespace morvanta
{

// Calls f (event, paddedSize) for each event of a sequence whose header and body lie inside it,
// in order, until f returns false. A damaged sequence ends where it stops making sense, as a
// host's reader would. Audio thread: reads only.
template <typename F>
void forEachEvent (const LV2_Atom_Sequence* sequence, F&& f) noexcept
{
    if (sequence == nullptr || sequence->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;

    const auto* bytes = reinterpret_cast<const uint8_t*> (sequence);
    const uint32_t end = (uint32_t) sizeof (LV2_Atom) + sequence->atom.size;

    for (uint32_t at = sizeof (LV2_Atom_Sequence); at + sizeof (LV2_Atom_Event) <= end;)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (bytes + at);
        const uint32_t size = (uint32_t) sizeof (LV2_Atom_Event) + event->body.size;

        if (size < sizeof (LV2_Atom_Event) || at + size > end)
            return;

        const uint32_t padded = lv2_atom_pad_size (size);

        if (! f (event, padded))
            return;

        at += padded;
    }
}

} // namespace morvanta
