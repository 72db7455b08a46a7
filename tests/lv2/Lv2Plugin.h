#pragma once

#include "PluginUnderTest.h"

namespace morvanta::validation
{

// The LV2 bundle through the lilv harness.
std::unique_ptr<PluginUnderTest> newLv2Plugin();

} // namespace morvanta::validation
