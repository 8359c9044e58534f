/*
 * Checks sample paths in two stages. childBelow judges the path text alone, without following
 * links, so its result may not exist or may lead elsewhere through a link. isRegularFileInside
 * then asks the disk, comparing both paths after realPath has resolved them. Failures give false
 * or an empty File.
 */
#include "presets/PathChecks.h"
#include "engine/SafeInput.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace koband::pathChecks
{
namespace
{
// The canonical absolute path (no symbolic links, no "." or ".."), or an empty string when the path does
// not exist or is not valid UTF-8.
juce::String realPath (const juce::File& file)
{
    char buffer[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    return safeInput::textFromCString (buffer).value_or (juce::String());
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::File childBelow (const juce::File& folder, const juce::String& relativePath)
{
    if (folder.getFullPathName().isEmpty() || relativePath.isEmpty()
        || relativePath.startsWithChar ('/') || relativePath.startsWithChar ('~'))
        return {};

    juce::StringArray parts;
    parts.addTokens (relativePath, "/", {});
    // Only whole components count: "kits/../x.wav" is refused, "kits/a..b.wav" passes.
    if (parts.contains (".."))
        return {};

    const auto child = folder.getChildFile (relativePath);
    return child.isAChildOf (folder) ? child : juce::File();
}

bool isRegularFileInside (const juce::File& file, const juce::File& folder)
{
    if (! isRegularFile (file))
        return false;

    const auto realFolder = realPath (folder);
    const auto realFile = realPath (file);
    // An unresolved folder must stop here: its empty path would become the prefix "/", which every
    // absolute path starts with.
    if (realFolder.isEmpty() || realFile.isEmpty())
        return false;

    // The closing slash keeps siblings out: without it, "/data/lib" would also match
    // "/data/library/x.wav".
    const auto prefix = realFolder.endsWithChar ('/') ? realFolder : realFolder + "/";
    return realFile.startsWith (prefix);
}
} // namespace koband::pathChecks
