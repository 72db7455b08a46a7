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

    // Which phrase (0-based) the row shows; the spoken syllable is lit only while that one plays.
    void showPhrase (int slot);
    int shownPhrase() const noexcept { return slot; }

private:
    MorvantaProcessor& processor;
    int slot = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmRow)
};
} // namespace morvanta
