#pragma once

// The framework's LV2 client reports a parameter only when it changes and answers no patch:Get,
// so a host's generic controls and automation lanes start from the description's defaults (or
// from 0) instead of the instance's values. The announcer writes patch:Set messages for the
// values a host asked for, or should hear again, after the framework's own output.
//
// Threads: request() and requestAll() from any thread; everything else on the audio thread.
// Values wait in a bit set until the host's output buffer has room for them, so a small buffer
// spreads them over several blocks and none is lost.

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <vector>

namespace morvanta
{

class ParameterAnnouncer
{
public:
    static constexpr int kMaxParameters = 128;

    // Message thread (instantiation): the parameters in the framework's order and the URI prefix
    // the framework names them by ("<plugin URI>:"). Every value starts out due.
    ParameterAnnouncer (const LV2_URID_Map& map, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                        const char* uriPrefix);

    // Any thread: every value is due again (after a restored state, say).
    void requestAll() noexcept { allRequested.store (true, std::memory_order_release); }

    // Audio thread: notes a patch:Get among the events of the host's input sequence.
    void readRequest (const LV2_Atom_Event* event) noexcept;

    // Audio thread: appends the due values to the framework's output sequence, after its last
    // event. capacity is the byte count the host offered (the sequence's atom.size before the
    // framework wrote into it).
    void write (LV2_Atom_Sequence* output, uint32_t capacity) noexcept;

private:
    float valueOf (size_t index) const noexcept;

    std::vector<juce::AudioProcessorParameter*> params;
    std::vector<LV2_URID> urids;
    std::bitset<kMaxParameters> due, known; // known: one bit for each parameter there is
    std::atomic<bool> allRequested { false };

    LV2_URID atomObject, atomBlank, atomUrid, atomFloat, atomSequence;
    LV2_URID patchGet, patchSet, patchProperty, patchValue;
};

} // namespace morvanta
