#pragma once

#include <juce_core/juce_core.h>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writing the settings file away from the message thread: the bytes are made there (cheap), the file is written
// here, where a slow disk's flush keeps no window waiting.
namespace koband::autosave
{
// Replaces the file whole: the bytes go to a temporary file beside it, are flushed to disk, and that file then
// takes the target's name, so that a process killed while writing leaves the previous file, never a part of one.
// Makes the target's folder when it is missing. A failure names what went wrong, in a few plain words.
juce::Result replaceFile (const juce::File& target, const juce::MemoryBlock& bytes);

// Writes one file on a thread of its own, one write at a time. Bytes handed over replace any handed over before
// that have not begun, and a write never lands after one handed over later: whatever order the threads run in,
// the newest bytes are the last written.
class Writer
{
public:
    using Write = std::function<juce::Result (const juce::File&, const juce::MemoryBlock&)>;

    explicit Writer (juce::File target, Write write = replaceFile);
    // Finishes a write under way and one handed over but not begun: nothing handed over is lost.
    ~Writer();

    // Hands the bytes to the writer's thread. Any thread.
    void post (juce::MemoryBlock bytes);

    // How the write of the bytes last handed over went, once it is done; nothing while it is still to come, or
    // once taken. Any thread.
    std::optional<juce::Result> takeOutcome();

    // Writes the bytes on the calling thread, once a write under way has ended; bytes handed over earlier that
    // have not begun are dropped, these being newer. For a quit, which must leave the newest state on disk.
    juce::Result writeNow (const juce::MemoryBlock& bytes);

    const juce::File target;

private:
    void run();
    // Writes the bytes numbered `number` unless bytes handed over later were already written.
    juce::Result writeInTurn (juce::uint64 number, const juce::MemoryBlock& bytes);

    const Write write;

    std::mutex lock; // guards everything below up to `thread`
    std::condition_variable wake;
    std::optional<juce::MemoryBlock> pending;
    juce::uint64 pendingNumber = 0, lastNumber = 0;
    std::optional<juce::Result> outcome;
    bool quitting = false;

    std::mutex fileLock; // held while the file is written; guards the two below
    juce::uint64 writtenNumber = 0;
    juce::Result lastResult = juce::Result::ok();

    std::thread thread;
};
} // namespace koband::autosave
