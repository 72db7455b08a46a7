#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor's parameter tree and keyboard state expect JUCE's message machinery to exist.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
