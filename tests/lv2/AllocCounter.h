#pragma once

// Counts heap calls made by the calling thread between start() and stop(). The shared counter
// (tests/support/AllocationCounter.cpp) sees the heap calls of the whole process, the dlopen'ed
// plugin included, so the plugin is measured exactly as it behaves inside a host.

#include <cstddef>

namespace alloccounter
{

struct Counts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

// Plain functions, so they fit Instance::setRunHooks.
void start();
void stop();

// What the last start()/stop() pair saw.
Counts last();

} // namespace alloccounter
