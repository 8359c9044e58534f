#pragma once

#include <juce_core/juce_core.h>

// Small file-system checks shared by the factory sample and content library code: what counts as a
// regular file, and whether a path stays inside a folder once symbolic links are followed.
namespace koband::pathChecks
{
// True only for a regular file (following symbolic links): not a folder, FIFO, socket or device, which
// would block or misbehave when opened and read as a sample.
bool isRegularFile (const juce::File& file);

// The file that relativePath names below folder, or an empty File when the path could lead anywhere else:
// empty, absolute or starting with "~", or holding a ".." component.
juce::File childBelow (const juce::File& folder, const juce::String& relativePath);

// True when file is a regular file whose real location (symbolic links resolved) lies inside the real
// location of folder.
bool isRegularFileInside (const juce::File& file, const juce::File& folder);
} // namespace koband::pathChecks
