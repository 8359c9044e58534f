#pragma once

#include <juce_core/juce_core.h>

namespace koband
{
// Ends a thread pool's threads and waits for them, however long a loaded machine takes to run them once more.
// A pool ends its own threads in its destructor but gives each only half a second, and past that kills it by
// force, leaving whatever it held (locks, the heap's) in an unknown state. After this the destructor finds
// them ended. The pool's jobs must be finished or removed first; the pool takes no jobs afterwards.
void endPoolThreads (juce::ThreadPool& pool);
} // namespace koband
