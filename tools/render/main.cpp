// morvanta-render: plays the plugin's processor offline, as a host would, into a WAV file: notes from
// the command line or a song from a MIDI file.
// Run with --help for the options.
#include "OfflineRender.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    const auto parsed = morvanta::render::parseArguments (args);

    if (parsed.help)
    {
        std::fputs (morvanta::render::usageText().toRawUTF8(), stdout);
        return 0;
    }

    if (! parsed.ok())
    {
        std::fprintf (stderr, "morvanta-render: %s\n", parsed.error.toRawUTF8());
        return morvanta::render::kExitUsage;
    }

    // The processor's parameter tree and keyboard state expect JUCE's message machinery.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto outcome = morvanta::render::renderToFile (parsed.options);

    if (! outcome.ok())
    {
        std::fprintf (stderr, "morvanta-render: %s\n", outcome.error.toRawUTF8());
        return outcome.exitCode;
    }

    std::printf ("%s\n", morvanta::render::summaryLine (outcome, parsed.options.sampleRate).toRawUTF8());
    return 0;
}
