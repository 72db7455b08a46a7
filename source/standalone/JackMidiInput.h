#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

namespace morvanta
{

// A JACK MIDI input beside the audio device: JUCE's own MIDI inputs are ALSA's only. It opens a
// client of its own whenever a JACK server runs (libjack is loaded at run time, so the
// application still starts without it), connects every hardware MIDI source once as it appears,
// and hands what arrives to the player's collector as JUCE's MIDI inputs do.
class JackMidiInput final : private juce::Timer
{
public:
    JackMidiInput (juce::MidiMessageCollector& collector, const juce::String& clientName);
    ~JackMidiInput() override;

    bool isOpen() const noexcept;

private:
    struct Client;
    static constexpr int kPollMs = 2000;

    void timerCallback() override;
    void open();
    void close();

    juce::MidiMessageCollector& collector;
    const juce::String clientName;
    std::unique_ptr<Client> client;
};

} // namespace morvanta
