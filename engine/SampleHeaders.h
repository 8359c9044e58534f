#pragma once

#include <juce_core/juce_core.h>

namespace koband::sampleHeaders
{
enum class Verdict
{
    fine,          // nothing wrong that the walk can see (or a format without a check)
    notThisFormat, // the bytes are not of the format the file's name promises
    unsupported,   // a sample layout the reader cannot decode (WAV or AIFF bits other than 8, 16, 24 or 32)
    noSoundData,   // the file holds no sound data chunk, or no channels
    damaged        // a chunk runs past the file or claims more entries than it can hold
};

// Walks the chunk structure of a WAV (RIFF or RF64) or AIFF (AIFF or AIFC) file the way JUCE's readers walk
// it, before any reader runs, and refuses what would make a reader divide by zero, loop forever, read its own
// header as sound or allocate what the file cannot hold: a chunk (other than the sound data, whose cut-off
// end is judged later by the frame count) whose declared size runs past the file, a "smpl", "cue ", "MARK"
// or "COMT" chunk that claims more entries than its size holds, a label inside a "LIST" that does not fit,
// zero channels, or bit depths the readers cannot decode. formatName is the JUCE
// format that will read the file ("WAV file", "AIFF file"); other formats pass unchecked.
Verdict check (juce::InputStream& in, const juce::String& formatName);
} // namespace koband::sampleHeaders
