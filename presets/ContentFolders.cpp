#include "presets/ContentFolders.h"

namespace koband
{
namespace factorySamples
{
juce::File resolve (const juce::File& file) { return file; }
juce::File fileFor (const juce::String&) { return {}; }
}

namespace content
{
juce::File root()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("KOBAND_CONTENT_DIR", {}).trim().unquoted();
    if (named.startsWithChar ('/') || named.startsWithChar ('~'))
        return juce::File (named).getChildFile ("Plinq");
    return juce::File ("/Library/Application Support").getChildFile ("Orlam Media").getChildFile ("Plinq")
        .getChildFile ("Content");
}

bool has (const juce::String& relativePath)
{
    return relativePath.isNotEmpty() && root().getChildFile (relativePath).existsAsFile();
}
juce::File relocate (const juce::File& file) { return file; }
}

namespace legacyFolders
{
void migrateProductFolder() {}
}
} // namespace koband
