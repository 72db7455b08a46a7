#pragma once

// What the processor fuzz targets share: JUCE's message machinery, which the parameter tree and
// the keyboard state expect, and the one check every rendered block must pass.

#include "processor/MorvantaProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace morvanta::fuzz
{

// Never shut down: libFuzzer ends in exit(), where JUCE's own statics may already be gone.
inline void initialiseJuce()
{
    static const auto* const juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

// Every sample finite and within the output limiter's ceiling; anything else ends the run.
inline void checkBlock (const juce::AudioBuffer<float>& buffer, int numSamples, const char* after)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = buffer.getSample (ch, i);

            if (! std::isfinite (v) || std::abs (v) > 0.98f)
            {
                std::fprintf (stderr, "sample %d of channel %d is %g after %s\n", i, ch, (double) v, after);
                std::abort();
            }
        }
}

// The bytes verbatim, invalid UTF-8 and zeros included. JUCE's (start, end) constructor reads the
// byte at start even for an empty range, and up to three past the end to finish a sequence, so it
// reads from a zero-padded copy.
inline juce::String textFrom (const void* data, std::size_t size)
{
    std::vector<char> padded (size + 4, 0);

    if (size > 0)
        std::memcpy (padded.data(), data, size);

    return { juce::CharPointer_UTF8 (padded.data()), juce::CharPointer_UTF8 (padded.data() + size) };
}

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

} // namespace morvanta::fuzz
