#include "AllocCounter.h"

#include "../support/AllocationCounter.h"

namespace alloccounter
{
namespace
{

Counts lastCounts;

} // namespace

void start()
{
    alloccount::startCounting();
}

void stop()
{
    const auto counts = alloccount::stopCounting();
    lastCounts = { (std::size_t) counts.allocations, (std::size_t) counts.frees };
}

Counts last()
{
    return lastCounts;
}

} // namespace alloccounter
