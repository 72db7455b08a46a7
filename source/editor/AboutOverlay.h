#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvanta
{
// The maker's card over the whole panel; any click on it hides it again.
class AboutOverlay : public juce::Component
{
public:
    AboutOverlay() = default;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::String title;
    juce::String subtitle;

    // The Swedish texts the card passes through trU: the story's heading, then its nine runs
    // (plain, name, plain, name, ...), so the dictionary's rows can be checked against them.
    static constexpr int kStoryRuns = 9;
    static const char* const kHeading;
    static const char* const kStory[kStoryRuns];

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
} // namespace morvanta
