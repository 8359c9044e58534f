#include "presets/UserPresets.h"

#include <cstdio>

namespace koband
{
namespace presets
{
bool hasControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

juce::String legalPresetName (const juce::String& typedName)
{
    juce::String cleaned;
    for (auto p = typedName.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= 0x20 && c != 0x7f)
            cleaned += juce::String::charToString (c);
    }

    auto legal = juce::File::createLegalFileName (cleaned.trim()).trim();
    while (legal.startsWithChar ('~') || legal.startsWithChar ('.'))
        legal = legal.substring (1).trimStart();
    return legal;
}

juce::File fileInFolder (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (folder == juce::File() || name.isEmpty() || name.containsChar ('/') || name.containsChar ('\0')
        || name == "." || name == "..")
        return {};

    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + name + extension);
    if (file.getParentDirectory() != folder || file.getFileName() != name + extension)
        return {};
    return file;
}

bool replaceFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    juce::MemoryOutputStream content;
    if (! write (content))
        return false;

    // Hidden and not ending in the target's extension, so a listing of "*.xml" never shows it.
    const auto temp = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + ".saving",
                                                                           ".tmp", false);
    bool ok = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk())
        {
            ok = out.write (content.getData(), content.getDataSize());
            out.flush();
            ok = ok && out.getStatus().wasOk();
        }
    }

    // FileOutputStream does not report a short write from its final flush (a full disk, a file size
    // limit), so the size on disk is what tells a complete file from a cut one.
    ok = ok && temp.getSize() == (juce::int64) content.getDataSize();

    // rename() replaces the target in one step; unlike File::replaceFileIn it never falls back to
    // deleting the target and copying, which could lose the old file half-way.
    ok = ok && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
        temp.deleteFile();
    return ok;
}

bool isStorableFavourite (const juce::String& name)
{
    return name.trim().isNotEmpty() && ! hasControlCharacters (name);
}
} // namespace presets
} // namespace koband
