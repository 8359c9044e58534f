#include "presets/ContentFolders.h"

namespace koband
{
namespace factorySamples
{
juce::File resolve (const juce::File& file) { return file; }
}

namespace content
{
juce::File root() { return {}; }
juce::File relocate (const juce::File& file) { return file; }
}

namespace legacyFolders
{
void migrateProductFolder() {}
}
} // namespace koband
