#pragma once

#include <atomic>

// Test-only hooks on the global operator new and delete and on pthread_mutex_lock: inside a
// ScopedNoAllocation on the current thread, every allocation, free and blocking mutex lock is counted.
// Tests assert the counts stay zero around real-time code. (The lock hook is left out under sanitizers,
// which intercept the same call.)
namespace testsupport
{
struct AllocationCounts
{
    long allocations = 0;
    long frees = 0;
    long locks = 0;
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
