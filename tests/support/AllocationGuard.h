#pragma once

#include <atomic>

// Test-only hook on the global operator new and delete: inside a ScopedNoAllocation on the current thread,
// every allocation or free is counted. Tests assert the count stays zero around real-time code.
namespace testsupport
{
struct AllocationCounts
{
    long allocations = 0;
    long frees = 0;
};

class ScopedNoAllocation
{
public:
    ScopedNoAllocation();
    ~ScopedNoAllocation();

    AllocationCounts counts() const;

private:
    AllocationCounts start;
};
} // namespace testsupport
