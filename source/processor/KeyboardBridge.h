#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace morvanta
{

// Where the on-screen keyboard and the audio thread meet without a lock. juce::MidiKeyboardState
// guards everything it does with a CriticalSection, so the audio thread never calls into it: keys
// pressed on the screen reach the audio thread through a wait-free queue (a full queue drops
// them), and the keys the host holds are kept as atomic bits that the display catches up with.
class KeyboardBridge : private juce::MidiKeyboardState::Listener
{
public:
    explicit KeyboardBridge (juce::MidiKeyboardState& keyboard) : state (keyboard) { state.addListener (this); }
    ~KeyboardBridge() override { state.removeListener (this); }

    // Audio thread: notes the keys the block's MIDI holds, then adds the keys pressed on the
    // screen since the last block at the block's start.
    void exchange (juce::MidiBuffer& midi) noexcept
    {
        for (const auto meta : midi)
        {
            if (meta.numBytes != 3 || ((meta.data[1] | meta.data[2]) & 0x80) != 0)
                continue;

            const auto status = meta.data[0] & 0xf0;
            const auto channel = (juce::uint16) (1u << (meta.data[0] & 0x0f));

            if (status == 0x90 && meta.data[2] > 0)
                hostKeys[meta.data[1]].fetch_or (channel, std::memory_order_relaxed);
            else if (status == 0x80 || status == 0x90)
                hostKeys[meta.data[1]].fetch_and ((juce::uint16) ~channel, std::memory_order_relaxed);
            else if (status == 0xb0 && (meta.data[1] == 120 || meta.data[1] == 123))
                for (auto& key : hostKeys)
                    key.fetch_and ((juce::uint16) ~channel, std::memory_order_relaxed);
        }

        Note note;

        while (fromScreen.pop (note))
            midi.addEvent (note.data(), 3, 0);
    }

    // Audio thread, when preparing: the host's keys are forgotten along with the engine's.
    void releaseHostKeys() noexcept
    {
        for (auto& key : hostKeys)
            key.store (0, std::memory_order_relaxed);
    }

    // Message thread (the editor's timer): shows the keys the host holds on the keyboard.
    void updateDisplay()
    {
        const juce::ScopedValueSetter<bool> fromTheHost (showingHostKeys, true);

        for (int key = 0; key < 128; ++key)
        {
            const auto held = hostKeys[(size_t) key].load (std::memory_order_relaxed);
            const auto changed = held ^ shown[(size_t) key];

            for (int channel = 1; channel <= 16; ++channel)
            {
                const auto bit = 1 << (channel - 1);

                if ((changed & bit) == 0)
                    continue;

                state.processNextMidiEvent ((held & bit) != 0 ? juce::MidiMessage::noteOn (channel, key, 1.0f)
                                                              : juce::MidiMessage::noteOff (channel, key));
            }

            shown[(size_t) key] = held;
        }
    }

private:
    using Note = std::array<juce::uint8, 3>;

    // One producer and one consumer, each on its own thread.
    struct Queue
    {
        juce::AbstractFifo fifo { 256 };
        std::array<Note, 256> notes {};

        void push (const Note& note) noexcept
        {
            const juce::AbstractFifo::ScopedWrite write (fifo, 1);

            if (write.blockSize1 > 0)
                notes[(size_t) write.startIndex1] = note;
        }

        bool pop (Note& note) noexcept
        {
            const juce::AbstractFifo::ScopedRead read (fifo, 1);

            if (read.blockSize1 > 0)
                note = notes[(size_t) read.startIndex1];

            return read.blockSize1 > 0;
        }
    };

    // Called by the keyboard on the thread that pressed the key: the editor's.
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int key, float velocity) override
    {
        if (! showingHostKeys)
            fromScreen.push ({ (juce::uint8) (0x90 | ((channel - 1) & 0x0f)), (juce::uint8) (key & 0x7f),
                               (juce::uint8) juce::jlimit (1, 127, (int) juce::MidiMessage::floatValueToMidiByte (velocity)) });
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int key, float) override
    {
        if (! showingHostKeys)
            fromScreen.push ({ (juce::uint8) (0x80 | ((channel - 1) & 0x0f)), (juce::uint8) (key & 0x7f), 0 });
    }

    juce::MidiKeyboardState& state;
    Queue fromScreen;
    std::array<std::atomic<juce::uint16>, 128> hostKeys {};
    std::array<juce::uint16, 128> shown {};   // message thread: what the display was last given
    bool showingHostKeys = false;
};

} // namespace morvanta
