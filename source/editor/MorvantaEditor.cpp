#include "editor/MorvantaEditor.h"

#include "editor/MorvantaColours.h"
#include "processor/MorvantaProcessor.h"

namespace morvanta
{
MorvantaEditor::MorvantaEditor (MorvantaProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    knapp.setButtonText ("SV | EN");
    knapp.setTooltip ("Svenska / English");
    knapp.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    knapp.setColour (sprak::Knapp::aktivTextColourId, MorvantaColours::sodium);

    sprak::laddaOm();
    showPanel();

    knapp.onClick = [this]
    {
        sprak::vaxla (*this, [] (juce::Component& editor)
        {
            if (auto* self = dynamic_cast<MorvantaEditor*> (&editor))
                self->rebuildPanel();
        });
    };
    addAndMakeVisible (knapp);
    knapp.toFront (false);

    setResizable (false, false);
    setSize (MorvantaPanel::kWidth, MorvantaPanel::kHeight);
}

MorvantaEditor::~MorvantaEditor() = default;

void MorvantaEditor::showPanel()
{
    mainPanel = std::make_unique<MorvantaPanel> (processor);
    sprak::oversattAllt (*mainPanel);
    addAndMakeVisible (*mainPanel);
    knapp.toFront (false);
    knapp.repaint();
}

void MorvantaEditor::rebuildPanel()
{
    if (mainPanel != nullptr)
        removeChildComponent (mainPanel.get());

    mainPanel.reset();
    showPanel();

    if (getWidth() > 0)
        resized();
}

void MorvantaEditor::paint (juce::Graphics& g)
{
    g.fillAll (MorvantaColours::editorBackground);
}

void MorvantaEditor::resized()
{
    if (mainPanel != nullptr)
        mainPanel->setBounds (getLocalBounds());

    knapp.setBounds (240, 50, 38, 14);
}
} // namespace morvanta
