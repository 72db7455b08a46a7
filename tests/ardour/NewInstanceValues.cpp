// Prints "<id> <value>" for every parameter of a new processor, in the parameter's own units, the
// way the LV2 client converts them for patch:Set. A new instance is preset 0, so this is what a
// host must show on the controls of a freshly inserted plugin.
#include "processor/MorvantaProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main()
{
    // The parameter tree and the keyboard state expect JUCE's message machinery.
    const juce::ScopedJuceInitialiser_GUI juce;
    MorvantaProcessor processor;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            std::printf ("%s %.9g\n", ranged->paramID.toRawUTF8(),
                         (double) ranged->convertFrom0to1 (ranged->getValue()));

    return 0;
}
