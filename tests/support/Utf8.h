#pragma once

#include <juce_core/juce_core.h>

// Non-ASCII literals reach JUCE only as UTF-8.
inline juce::String utf8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}
