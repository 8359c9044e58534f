#include "plugin/AutosaveWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace koband::autosave
{
namespace
{
// A path as the user would type it: the home folder as "~".
juce::String shownPath (const juce::File& file)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (file.isAChildOf (home))
        return "~/" + file.getRelativePathFrom (home);
    return file.getFullPathName();
}

// The system's reason (such as "No space left on device") as the middle of a sentence, then the file it concerns.
juce::Result failure (const juce::String& reason, const juce::File& file)
{
    auto text = reason.isNotEmpty() ? reason : juce::String ("unknown error");
    // "No space left on device" becomes "no space ...", but an acronym that starts the text keeps its case.
    if (juce::CharacterFunctions::isUpperCase (text[0]) && juce::CharacterFunctions::isLowerCase (text[1]))
        text = text.substring (0, 1).toLowerCase() + text.substring (1);
    return juce::Result::fail (text + " (" + shownPath (file) + ")");
}
} // namespace

juce::Result replaceFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto folder = target.getParentDirectory();
    if (folder.exists() && ! folder.isDirectory())
        return juce::Result::fail (shownPath (folder) + " is not a folder");
    if (const auto made = folder.createDirectory(); made.failed())
        return failure (made.getErrorMessage(), folder);

    // Beside the target, so that the rename stays on one file system and replaces the file in one step.
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen())
            return failure (out.getStatus().getErrorMessage(), target);
        out.write (bytes.getData(), bytes.getSize());
        out.flush(); // to the disk itself (an fsync), before the name moves to it
        if (out.getStatus().failed())
            return failure (out.getStatus().getErrorMessage(), target);
    }
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failure (std::strerror (errno), target);
    return juce::Result::ok();
}

Writer::Writer (juce::File file, Write writeFile)
    : target (std::move (file)), write (std::move (writeFile)), thread ([this] { run(); })
{
}

Writer::~Writer()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        quitting = true;
    }
    wake.notify_all();
    thread.join();
}

void Writer::post (juce::MemoryBlock bytes)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        pending = std::move (bytes);
        pendingNumber = ++lastNumber;
        outcome.reset();
    }
    wake.notify_all();
}

std::optional<juce::Result> Writer::takeOutcome()
{
    const std::lock_guard<std::mutex> l (lock);
    auto taken = outcome;
    outcome.reset();
    return taken;
}

juce::Result Writer::writeNow (const juce::MemoryBlock& bytes)
{
    juce::uint64 number = 0;
    {
        const std::lock_guard<std::mutex> l (lock);
        number = ++lastNumber;
        pending.reset();
    }
    const auto result = writeInTurn (number, bytes);
    {
        // Bytes handed over before these, dropped or overtaken, are settled by how these went.
        const std::lock_guard<std::mutex> l (lock);
        if (number == lastNumber)
            outcome = result;
    }
    return result;
}

juce::Result Writer::writeInTurn (juce::uint64 number, const juce::MemoryBlock& bytes)
{
    const std::lock_guard<std::mutex> l (fileLock);
    if (number < writtenNumber)
        return lastResult; // newer bytes went first; these would only bring an older state back
    writtenNumber = number;
    lastResult = write ? write (target, bytes) : juce::Result::fail ("no writer");
    return lastResult;
}

void Writer::run()
{
    std::unique_lock<std::mutex> l (lock);
    for (;;)
    {
        wake.wait (l, [this] { return pending.has_value() || quitting; });
        if (! pending.has_value())
            return;
        const auto bytes = std::move (*pending);
        const auto number = pendingNumber;
        pending.reset();
        l.unlock();
        const auto result = writeInTurn (number, bytes);
        l.lock();
        if (number == lastNumber)
            outcome = result;
    }
}
} // namespace koband::autosave
