#pragma once

// Counts heap calls made by the current thread while a ScopedAllocationCount is alive. The
// executable that links AllocationCounter.cpp sees every heap call of the whole process,
// including libraries it loads: it replaces malloc and friends, or under AddressSanitizer and
// ThreadSanitizer installs the sanitizer allocator's hooks.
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
