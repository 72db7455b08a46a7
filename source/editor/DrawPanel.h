#pragma once

#include <juce_graphics/juce_graphics.h>

namespace morvanta
{
// A section panel: rounded surface, hairline outline, and a strip with the title (left) and
// subtitle (right) when they are given. Both texts are translated here.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                const juce::String& subtitle);
}
