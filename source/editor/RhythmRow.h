#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MorvantaProcessor;

namespace morvanta
{
// The phrase as a row of steps: one cell per syllable, a dash per rest, the syllable being
// spoken lit. Keeps nothing of its own; every paint reads the processor afresh.
class RhythmRow : public juce::Component
{
public:
    explicit RhythmRow (MorvantaProcessor& processor);

    void paint (juce::Graphics&) override;

private:
    MorvantaProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmRow)
};
} // namespace morvanta
