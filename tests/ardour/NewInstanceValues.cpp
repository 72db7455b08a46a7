// Prints "<id>\t<value>\t<normalised>\t<name>" for every parameter of a new processor, in its
// order: the value in the parameter's own units, the way the LV2 client converts them for
// patch:Set, the normalised 0..1 value a VST3 host sees, and the name a host lists. A new instance
// is preset 0, so this is what a host must show on the controls of a freshly inserted plugin.
//
// With arguments "<id>=<value>" (own units) it prints "<id>\t<normalised>" for each instead: what
// a VST3 host's control must be set to for that value.
#include "processor/MorvantaProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    // The parameter tree and the keyboard state expect JUCE's message machinery.
    const juce::ScopedJuceInitialiser_GUI juce;
    MorvantaProcessor processor;

    juce::Array<juce::RangedAudioParameter*> parameters;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.add (ranged);

    if (argc == 1)
    {
        for (auto* ranged : parameters)
            std::printf ("%s\t%.9g\t%.9g\t%s\n", ranged->paramID.toRawUTF8(),
                         (double) ranged->convertFrom0to1 (ranged->getValue()),
                         (double) ranged->getValue(), ranged->getName (128).toRawUTF8());
        return 0;
    }

    for (int i = 1; i < argc; ++i)
    {
        const auto assignment = juce::String::fromUTF8 (argv[i]);
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false);
        juce::RangedAudioParameter* found = nullptr;

        for (auto* ranged : parameters)
            if (ranged->paramID == id)
                found = ranged;

        if (found == nullptr || ! assignment.containsChar ('=') || value.isEmpty())
        {
            std::fprintf (stderr, "no parameter assignment '%s'\n", argv[i]);
            return 2;
        }

        std::printf ("%s\t%.9g\n", id.toRawUTF8(), (double) found->convertTo0to1 (value.getFloatValue()));
    }

    return 0;
}
