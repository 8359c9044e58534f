/*
 * Finds the content root and resolves paths below it. Lookups go through installedFile, which
 * answers with an empty File unless the path names a regular file inside the root; relocate relies
 * on that to test one candidate after another.
 */
#include "presets/ContentLibrary.h"
#include "presets/PathChecks.h"
#include "engine/SafeInput.h"

#include <cstdlib>

namespace koband::content
{
namespace
{
juce::File defaultRoot()
{
#if JUCE_MAC
    const juce::File applicationSupport ("/Library/Application Support");
#else
    const auto applicationSupport = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
#endif
    return applicationSupport.getChildFile ("Orlam Media").getChildFile ("Plinq").getChildFile ("Content");
}
} // namespace

juce::File root()
{
    // A value that is not valid UTF-8 cannot name a folder this program can hold: the default is used.
    const auto folder = koband::safeInput::textFromCString (std::getenv ("KOBAND_CONTENT_DIR"))
                            .value_or (juce::String()).trim().unquoted();
    // A relative value would depend on the working directory, so it falls through to the default.
    if (folder.startsWithChar ('/') || folder.startsWithChar ('~'))
        return juce::File (folder).getChildFile ("Plinq");
    return defaultRoot();
}

juce::File installedFile (const juce::String& relativePath)
{
    const auto base = root();
    const auto candidate = pathChecks::childBelow (base, relativePath);
    return pathChecks::isRegularFileInside (candidate, base) ? candidate : juce::File();
}

bool has (const juce::String& relativePath) { return installedFile (relativePath) != juce::File(); }

juce::File relocate (const juce::File& file)
{
    if (file.existsAsFile())
        return file;

    const auto path = file.getFullPathName().replaceCharacter ('\\', '/');
    const juce::String marker ("/Samples/");
    for (int at = path.indexOf (marker); at >= 0; at = path.indexOf (at + 1, marker))
    {
        // Skipping the slash makes the remainder relative. For "/a/Samples/b/Samples/c.wav" this
        // tries "Samples/b/Samples/c.wav", then "Samples/c.wav".
        const auto found = installedFile (path.substring (at + 1));
        if (found != juce::File())
            return found;
    }
    return file;
}
} // namespace koband::content
