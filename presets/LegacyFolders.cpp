#include "presets/LegacyFolders.h"
#include "engine/SafeInput.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// A folder tree deeper than this is not followed further.
constexpr int maxDepth = 64;

struct FolderId
{
    dev_t device;
    ino_t inode;
    bool operator== (const FolderId& other) const { return device == other.device && inode == other.inode; }
};

// Copies folders and regular files below `from` into `to`. Linked folders are followed, except one that
// leads back to a folder being copied (a loop); FIFOs, sockets, devices and dangling links are skipped,
// since they are not user data and a FIFO would block the copy forever.
bool copyTree (const juce::File& from, const juce::File& to, std::vector<FolderId>& path)
{
    if (path.size() > (size_t) maxDepth || ! to.createDirectory().wasOk())
        return path.size() > (size_t) maxDepth;

    // Hidden files are user data too: they are included. A name that is not valid UTF-8 cannot be held in a
    // JUCE string safely, so such an entry is left behind.
    for (const auto& source : safeInput::listFolder (from))
    {
        const juce::File target (to.getFullPathName() + "/" + source.getFileName());

        struct stat info;
        if (::stat (source.getFullPathName().toRawUTF8(), &info) != 0)
            continue;

        if (S_ISDIR (info.st_mode))
        {
            const FolderId id { info.st_dev, info.st_ino };
            if (std::find (path.begin(), path.end(), id) != path.end())
                continue;
            path.push_back (id);
            const bool copied = copyTree (source, target, path);
            path.pop_back();
            if (! copied)
                return false;
        }
        else if (S_ISREG (info.st_mode))
        {
            if (! copyRegularFile (source, target))
                return false;
        }
    }
    return true;
}

bool copyFolder (const juce::File& from, const juce::File& to)
{
    struct stat info;
    if (::stat (from.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    std::vector<FolderId> path { { info.st_dev, info.st_ino } };
    return copyTree (from, to, path);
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
    if (copyFolder (former, scratch) && renameIntoPlace (scratch, target))
        return;

    scratch.deleteRecursively();
}

juce::File migratedRendersFolder()
{
    const auto vendor = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Orlam Media");
    const auto current = vendor.getChildFile (juce::String ("Plinq") + " Renders");
    if (current.exists())
        return current;

    const auto former = vendor.getChildFile (juce::String ("Vesko") + " Renders");
    if (former.isDirectory())
        return former.moveFileTo (current) ? current : former;

    return current;
}
} // namespace legacyFolders
} // namespace koband
