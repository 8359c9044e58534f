/*
 * Counts heap allocations, frees and mutex locks per thread by replacing the global operators and
 * interposing pthread_mutex_lock. The hooks still do the normal work, and raise a thread-local
 * counter only while guardDepth is above zero. A guard saves the counters on construction and
 * reports the difference, so totals are never reset and guards can nest.
 */
#include "support/AllocationGuard.h"
#include <cstdlib>
#include <new>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local int guardDepth = 0;
thread_local long allocationCount = 0;
thread_local long freeCount = 0;
thread_local long lockCount = 0;

void* allocate (std::size_t size)
{
    if (guardDepth > 0)
        ++allocationCount;
    // malloc may return null for zero bytes, which would look like a failure here, so one byte is
    // requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (guardDepth > 0)
        ++allocationCount;
    const auto a = static_cast<std::size_t> (align);
    // Rounds up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 give 163 / 64 *
    // 64 = 128.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr && guardDepth > 0)
        ++freeCount;
    // Serves both allocators above, since free accepts memory from malloc and aligned_alloc alike.
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFn = int (*) (pthread_mutex_t*);
    // Finds the next definition after this one, so the call reaches the real lock without
    // recursing.
    static LockFn next = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (guardDepth > 0)
        ++lockCount;
    return next (mutex);
}
#endif

namespace testsupport
{
ScopedNoAllocation::ScopedNoAllocation()
{
    start = { allocationCount, freeCount, lockCount };
    ++guardDepth;
}

ScopedNoAllocation::~ScopedNoAllocation() { --guardDepth; }

AllocationCounts ScopedNoAllocation::counts() const
{
    // The counters are thread-local, so read them on the thread that created the guard.
    return { allocationCount - start.allocations, freeCount - start.frees, lockCount - start.locks };
}
} // namespace testsupport
