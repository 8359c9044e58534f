#pragma once

// Where layer-B sample files come from: the factory sample files, the content library, the data folder and
// its migration from the former product name, and the repair of stored sample paths.

#include "presets/ContentLibrary.h"
#include "presets/FactorySamples.h"
#include "presets/LegacyFolders.h"

namespace koband
{
// The repair every stored or requested sample path goes through before it is loaded: the factory sample
// file for a factory sample path of any version; when that gives back the same file (juce::File equality,
// which on Linux respects letter case, so a factory file whose path differs only in case is kept), the
// file relocated into the content library. The error is set when a factory sample could not be written to
// disk and nothing else was found; show it in the sample status instead of "could not be found".
SampleLookup repairSamplePath (const juce::File& requested);
} // namespace koband
