#pragma once

#include <juce_core/juce_core.h>

namespace koband
{
// The user's data folder: presets, favourites, the default preset and the factory sample files.
// "Orlam Media"/"Plinq" in the user's application-data folder (~/.config on Linux).
juce::File dataFolder();

namespace legacyFolders
{
// The data folder as it was named under the product's former name ("Orlam Media"/"Vesko").
juce::File formerDataFolder();

// Copies the former data folder to the data folder when only the former one exists. The copy is made into
// a hidden sibling folder and moved into place only once complete, so a failed copy (disk full, say) leaves
// no half-filled data folder behind and is tried again on the next call. Folders and regular files are
// copied; anything else (FIFOs, sockets, dangling links) is skipped. The former folder is left in place.
void migrateProductFolder();

// The folder rendered hits are written to: "Orlam Media"/"Plinq Renders" in the user's documents folder.
// When only the folder of the former name ("Vesko Renders") exists, it is moved into place first; when that
// move fails, the former folder is returned so renders keep going where they went before. Creates nothing.
juce::File migratedRendersFolder();
} // namespace legacyFolders
} // namespace koband
