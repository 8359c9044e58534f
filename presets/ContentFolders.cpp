/*
 * Tries the factory samples first and the content library second, dropping the factory error once
 * the library supplies a file.
 */
#include "presets/ContentFolders.h"

namespace koband
{
SampleLookup repairSamplePath (const juce::File& requested)
{
    auto result = factorySamples::resolveWithStatus (requested);
    if (result.file != requested)
        return result;

    result.file = content::relocate (requested);
    if (result.file != requested)
        result.error.clear();
    return result;
}
} // namespace koband
