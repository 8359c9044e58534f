#pragma once

#include <juce_core/juce_core.h>

// The optional sound library installed outside the program (the content root), whose files factory presets
// name by paths relative to it, and the re-rooting of moved sample paths into it. Stateless; safe on any
// thread.
namespace koband::content
{
// The content root: $KOBAND_CONTENT_DIR/"Plinq" when that variable (trimmed, one pair of quotes removed)
// starts with "/" or "~"; otherwise the machine-wide default, "Orlam Media"/"Plinq"/"Content" in the
// machine's application-support folder (/opt on Linux). Read afresh on every call.
juce::File root();

// True when relativePath names an existing regular file inside the content root.
bool has (const juce::String& relativePath);

// The content file that relativePath names, or an empty File when it is not installed (or the path would
// lead outside the root).
juce::File installedFile (const juce::String& relativePath);

// For a sample path that no longer exists: the same file under the current content root, found from each
// "/Samples/" in the path (backslashes read as "/"), left to right. Only regular files that lie inside the
// root are returned; a remainder with ".." components is never followed. Otherwise the argument unchanged.
juce::File relocate (const juce::File& file);
} // namespace koband::content
