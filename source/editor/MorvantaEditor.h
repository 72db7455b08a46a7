#pragma once

#include "editor/MorvantaPanel.h"
#include "sprak/Sprak.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MorvantaProcessor;

namespace morvanta
{
// The plugin window: a fixed 1200 x 780 editor holding the panel and, above it, the SV/EN toggle.
// The toggle belongs to the editor so it outlives the panel, which a language switch replaces.
class MorvantaEditor : public juce::AudioProcessorEditor
{
public:
    explicit MorvantaEditor (MorvantaProcessor& processor);
    ~MorvantaEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // A new panel in the current interface language, for the same processor.
    void rebuildPanel();

    MorvantaPanel& panel() noexcept { return *mainPanel; }
    sprak::Knapp& languageButton() noexcept { return knapp; }

private:
    void showPanel();

    MorvantaProcessor& processor;
    std::unique_ptr<MorvantaPanel> mainPanel;
    sprak::Knapp knapp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvantaEditor)
};
} // namespace morvanta
