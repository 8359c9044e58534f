#pragma once

#include <juce_core/juce_core.h>

namespace koband
{
namespace factorySamples
{
// Maps an old path of a factory sample to the current factory sample file, writing it out when needed.
juce::File resolve (const juce::File& file);
// The factory sample file on disk for an embedded file name, written or verified as needed; an empty
// file when the name is not an embedded sample or the file cannot be written.
juce::File fileFor (const juce::String& name);
}

namespace content
{
// The content library's root folder.
juce::File root();
// Whether a path relative to the content root names an existing file (not a folder).
bool has (const juce::String& relativePath);
// Finds a moved sound-library file below the content root; the input when nothing is found.
juce::File relocate (const juce::File& file);
}

namespace legacyFolders
{
// Copies the product's former data folder to the current one when only the former exists.
void migrateProductFolder();
}
} // namespace koband
