#pragma once

// Counts heap calls made by the current thread while a ScopedAllocationCount is alive. The
// executable that links AllocationCounter.cpp replaces malloc and friends for the whole process,
// including libraries it loads.
namespace alloccount
{

struct Counts
{
    long allocations = 0;
    long frees = 0;
};

class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    Counts counts() const;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    Counts before;
};

} // namespace alloccount
