#include "engine/PoolThreads.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace koband
{
void endPoolThreads (juce::ThreadPool& pool)
{
    // Each thread is found from inside a job it runs; the jobs wait for one another, so that every thread
    // takes exactly one of them.
    const int count = pool.getNumThreads();
    std::vector<juce::Thread*> threads;
    std::mutex found;
    std::atomic<int> arrived { 0 };
    juce::WaitableEvent allThere { true }; // stays signalled: every job and this thread pass it
    for (int i = 0; i < count; ++i)
    {
        pool.addJob ([&]
        {
            {
                const std::lock_guard<std::mutex> lock (found);
                threads.push_back (juce::Thread::getCurrentThread());
            }
            if (++arrived == count)
                allThere.signal();
            allThere.wait (-1);
        });
    }
    allThere.wait (-1);
    pool.removeAllJobs (false, -1);

    for (auto* thread : threads)
        thread->signalThreadShouldExit();
    for (auto* thread : threads)
    {
        thread->notify();
        thread->waitForThreadToExit (-1);
    }
}
} // namespace koband
