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

// The same count for hooks that can only call plain functions: counts from startCounting() until
// stopCounting(), which returns them. Not nested with a scope on the same thread.
void startCounting() noexcept;
Counts stopCounting() noexcept;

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
