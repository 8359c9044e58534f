#include "presets/LegacyFolders.h"
#include "presets/PathChecks.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace koband
{
namespace
{
juce::File makerFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Orlam Media");
}

// Copies one regular file, checking every write (File::copyFileTo does not notice a short write on a full
// disk and would report a truncated copy as done).
bool copyRegularFile (const juce::File& from, const juce::File& to)
{
    juce::FileInputStream in (from);
    if (! in.openedOk())
        return false;
    {
        juce::FileOutputStream out (to);
        if (! out.openedOk())
            return false;
        juce::HeapBlock<char> buffer (65536);
        for (;;)
        {
            const auto n = in.read (buffer.get(), 65536);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            if (! out.write (buffer.get(), (size_t) n))
                return false;
        }
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return in.getStatus().wasOk() && to.getSize() == from.getSize();
}

// A folder tree deeper than this is taken for a loop of symbolic links.
constexpr int maxDepth = 32;

bool copyTree (const juce::File& from, const juce::File& to, int depth)
{
    if (depth > maxDepth || ! to.createDirectory().wasOk())
        return false;

    // Hidden files are user data too: they are included.
    for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto source = entry.getFile();
        const auto target = to.getChildFile (source.getFileName());

        struct stat info;
        if (::stat (source.getFullPathName().toRawUTF8(), &info) != 0)
            continue; // a dangling link

        if (S_ISDIR (info.st_mode))
        {
            if (! copyTree (source, target, depth + 1))
                return false;
        }
        else if (S_ISREG (info.st_mode))
        {
            if (! copyRegularFile (source, target))
                return false;
        }
        // FIFOs, sockets and devices are not user data and could block the copy forever: skipped.
    }
    return true;
}

// Renames a folder to a name that must not exist yet; never replaces an existing (even empty) folder.
bool renameIntoPlace (const juce::File& from, const juce::File& to)
{
#if JUCE_LINUX
    return ::renameat2 (AT_FDCWD, from.getFullPathName().toRawUTF8(),
                        AT_FDCWD, to.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0;
#else
    return ! to.exists() && ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
#endif
}
} // namespace

juce::File dataFolder() { return makerFolder().getChildFile ("Plinq"); }

namespace legacyFolders
{
juce::File formerDataFolder() { return makerFolder().getChildFile ("Vesko"); }

void migrateProductFolder()
{
    const auto target = dataFolder();
    const auto former = formerDataFolder();
    if (target.exists() || ! former.isDirectory())
        return;

    const auto scratch = target.getSiblingFile (".Plinq-migrating-" + juce::Uuid().toString());
    if (copyTree (former, scratch, 0) && renameIntoPlace (scratch, target))
        return;

    scratch.deleteRecursively();
}
} // namespace legacyFolders
} // namespace koband
