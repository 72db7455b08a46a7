#include "PluginUnderTest.h"

#include <gtest/gtest.h>

namespace morvanta::validation
{

std::string nameOf (Format format)
{
    return format == Format::lv2 ? "Lv2" : "Vst3";
}

void PluginUnderTest::process (uint32_t frames)
{
    render (frames);
    audit.afterRun (frames);

    std::vector<const float*> channels;

    for (size_t ch = 0; ch < numOutputs(); ++ch)
        channels.push_back (output (ch));

    signal.add (channels.data(), channels.size(), frames);
}

void expectClean (const PluginUnderTest& plugin)
{
    EXPECT_TRUE (plugin.signal.clean()) << plugin.signal.describe();
    EXPECT_EQ (plugin.audit.waits, 0u) << plugin.audit.describe();

    if (plugin.knownAllocationFault().empty())
    {
        EXPECT_EQ (plugin.audit.allocations + plugin.audit.frees, 0u) << plugin.audit.describe();
    }
}

void appendOutput (const PluginUnderTest& plugin, uint32_t frames, std::vector<float>& into)
{
    for (uint32_t i = 0; i < frames; ++i)
        for (size_t ch = 0; ch < plugin.numOutputs(); ++ch)
            into.push_back (plugin.output (ch)[i]);
}

} // namespace morvanta::validation
