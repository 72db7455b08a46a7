// This executable links no JUCE: it holds the LV2 bundle to the shared checks.

#include "Lv2Plugin.h"

#include <stdexcept>

namespace morvanta::validation
{

std::vector<Format> formatsUnderTest()
{
    return { Format::lv2 };
}

std::unique_ptr<PluginUnderTest> newPlugin (Format format)
{
    if (format != Format::lv2)
        throw std::invalid_argument ("only the LV2 bundle is hosted here");

    return newLv2Plugin();
}

} // namespace morvanta::validation
