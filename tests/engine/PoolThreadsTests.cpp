#include <gtest/gtest.h>

#include "engine/PoolThreads.h"

#include <atomic>
#include <mutex>
#include <set>

// A pool's threads end when asked and are waited for, so that the pool's own destructor, which would kill a
// thread that takes longer than half a second to end, finds them ended.
TEST (PoolThreads, EndsEveryThreadOfThePoolAndWaitsForIt)
{
    for (const int count : { 1, 3 })
    {
        juce::ThreadPool pool (count);
        // The pool's threads, each found from inside a job that holds it until all are found.
        std::set<juce::Thread*> threads;
        std::mutex lock;
        juce::WaitableEvent allFound { true };
        for (int i = 0; i < count; ++i)
            pool.addJob ([&]
            {
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    threads.insert (juce::Thread::getCurrentThread());
                    if ((int) threads.size() == count)
                        allFound.signal();
                }
                allFound.wait (-1);
            });
        ASSERT_TRUE (allFound.wait (60000));
        ASSERT_TRUE (pool.removeAllJobs (false, -1));

        koband::endPoolThreads (pool);
        EXPECT_EQ ((int) threads.size(), count);
        for (auto* thread : threads)
            EXPECT_FALSE (thread->isThreadRunning()) << count << " threads";
    }
}
