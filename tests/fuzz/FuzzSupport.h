#pragma once

#include "plugin/PluginProcessor.h"
#include <cstddef>
#include <cstdint>

// What the fuzz targets share: one processor for the whole run, living in an empty data folder (set up by the
// fuzzer's start or by the replay test), and a scratch folder for the files they write.
namespace plinqfuzz
{
KobandAudioProcessor*& currentProcessor();
KobandAudioProcessor& processor();

// Waits until the processor's loader has served every request made so far.
void waitForLoader();
juce::File scratchFolder();
juce::File writeScratchFile (const juce::String& name, const uint8_t* data, size_t size);
} // namespace plinqfuzz
