#pragma once

#include "standalone/StandaloneTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvanta
{

// The strip above the editor: the internal transport's tempo and start/stop, and the way to the
// audio and MIDI device settings.
class TransportBar final : public juce::Component
{
public:
    static constexpr int kHeight = 36;

    explicit TransportBar (StandaloneTransport& transport);

    // After the user changed the tempo or started or stopped the transport.
    std::function<void()> onTransportChanged;
    std::function<void()> onShowDeviceSettings;

    // Shows the transport's state again (after it was restored from the settings).
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    StandaloneTransport& transport;
    juce::Label tempoLabel;
    juce::Slider tempo { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::TextButton runButton;
    juce::TextButton settingsButton;
};

} // namespace morvanta
