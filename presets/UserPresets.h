#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace koband
{
namespace presets
{
// The file name (without extension) under which a typed preset name is saved: control characters and
// the characters file names may not hold are removed, leading "~" and "." are dropped so the name can
// neither be read as a home-folder path nor hide the file, and white space is trimmed. Empty when
// nothing usable is left.
juce::String legalPresetName (const juce::String& typedName);

// folder / (name + extension), joined as text so that a name starting with "~" or holding separators
// or ".." is never read as a path of its own. An empty file when the result would not lie directly in
// the folder or the name is empty.
juce::File fileInFolder (const juce::File& folder, const juce::String& name, const juce::String& extension);

// Writes a file through a hidden temporary file next to it and renames that into place, so a write
// that fails (disk full, size limit, no permission) leaves the old file as it was. `write` fills the
// content in memory first and returns false to abandon the write; the temporary file is removed on
// failure. True when the target now holds exactly what `write` produced.
bool replaceFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

// Whether a name can be kept as one line of the favourites file.
bool isStorableFavourite (const juce::String& name);

// True when the text holds a character below U+0020 or U+007F (line breaks included).
bool hasControlCharacters (const juce::String& text);
} // namespace presets
} // namespace koband
