#pragma once

#include <juce_core/juce_core.h>

namespace koband
{
namespace factorySamples
{
// Maps an old path of a factory sample to the current factory sample file, writing it out when needed.
juce::File resolve (const juce::File& file);
}

namespace content
{
// The content library's root folder.
juce::File root();
// Finds a moved sound-library file below the content root; the input when nothing is found.
juce::File relocate (const juce::File& file);
}

namespace legacyFolders
{
// Copies the product's former data folder to the current one when only the former exists.
void migrateProductFolder();
}
} // namespace koband
