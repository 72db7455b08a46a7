#include "standalone/TransportBar.h"

#include "editor/MorvantaColours.h"

namespace morvanta
{

TransportBar::TransportBar (StandaloneTransport& t) : transport (t)
{
    namespace C = MorvantaColours;

    tempoLabel.setText ("TEMPO", juce::dontSendNotification);
    tempoLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    tempoLabel.setColour (juce::Label::textColourId, C::muted);
    tempoLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (tempoLabel);

    tempo.setRange (StandaloneTransport::kMinBpm, StandaloneTransport::kMaxBpm, 1.0);
    tempo.setTextValueSuffix (" BPM");
    tempo.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 90, 24);
    tempo.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
    tempo.setColour (juce::Slider::textBoxTextColourId, C::sodium);
    tempo.setColour (juce::Slider::textBoxBackgroundColourId, C::raised);
    tempo.setColour (juce::Slider::textBoxOutlineColourId, C::line2);
    tempo.setTooltip ("Tempo of the internal transport that \"Takt\" follows");
    tempo.onValueChange = [this]
    {
        transport.setBpm (tempo.getValue());

        if (onTransportChanged)
            onTransportChanged();
    };
    addAndMakeVisible (tempo);

    runButton.setClickingTogglesState (true);
    runButton.setColour (juce::TextButton::buttonColourId, C::raised);
    runButton.setColour (juce::TextButton::buttonOnColourId, C::sodiumDk);
    runButton.setColour (juce::TextButton::textColourOffId, C::text);
    runButton.setColour (juce::TextButton::textColourOnId, C::ground);
    runButton.setTooltip ("Start the transport from bar 1, or stop it");
    runButton.onClick = [this]
    {
        transport.setRunning (runButton.getToggleState());
        refresh();

        if (onTransportChanged)
            onTransportChanged();
    };
    addAndMakeVisible (runButton);

    settingsButton.setButtonText ("AUDIO / MIDI");
    settingsButton.setColour (juce::TextButton::buttonColourId, C::raised);
    settingsButton.setColour (juce::TextButton::textColourOffId, C::text);
    settingsButton.onClick = [this]
    {
        if (onShowDeviceSettings)
            onShowDeviceSettings();
    };
    addAndMakeVisible (settingsButton);

    refresh();
}

void TransportBar::refresh()
{
    tempo.setValue (transport.getBpm(), juce::dontSendNotification);
    runButton.setToggleState (transport.isRunning(), juce::dontSendNotification);
    runButton.setButtonText (transport.isRunning() ? "STOP" : "START");
}

void TransportBar::paint (juce::Graphics& g)
{
    g.fillAll (MorvantaColours::panel);
    g.setColour (MorvantaColours::line);
    g.fillRect (getLocalBounds().removeFromBottom (1));
}

void TransportBar::resized()
{
    auto r = getLocalBounds().reduced (10, 5);
    settingsButton.setBounds (r.removeFromRight (120));
    tempoLabel.setBounds (r.removeFromLeft (60));
    r.removeFromLeft (6);
    tempo.setBounds (r.removeFromLeft (150));
    r.removeFromLeft (10);
    runButton.setBounds (r.removeFromLeft (80));
}

} // namespace morvanta
