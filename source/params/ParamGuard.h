#pragma once

#include "params/ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace morvanta
{

// A host can send a parameter a value that is not a number (a broken automation lane), and the
// framework stores it as it is. The parameter then keeps the value it had, so the audio thread,
// the editor and the saved state never see the non-number; a state holding one could not be read
// back. Works on whichever thread sets the parameter.
class ParameterGuard : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterGuard (juce::AudioProcessor& processor);
    ~ParameterGuard() override;

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    std::atomic<float> lastGood[kNumParams] {};   // normalised

    JUCE_DECLARE_NON_COPYABLE (ParameterGuard)
};

} // namespace morvanta
