#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <vector>

namespace koband::sampleHeaders
{
enum class Verdict
{
    fine,          // nothing wrong that the walk can see (or a format without a check)
    notThisFormat, // the bytes are not of the format the file's name promises
    unsupported,   // an encoding the reader cannot decode (compressed WAV, bits other than 8, 16, 24 or 32)
    noSoundData,   // the file holds no sound data chunk, no whole frame in it, or no channels
    noRate,        // the format chunk gives a sample rate of zero
    damaged,       // a header or chunk that cannot be true: it runs past the file, claims more entries than
                   // it can hold, or is missing
    stopped        // the walk was asked to stop before it ended
};

struct Inspection
{
    Verdict verdict = Verdict::fine;
    // Where the ids of the chunks lie that JUCE's reader is not to see: those it would parse for metadata
    // (texts, XML, loops, cue points), an AIFF version chunk, and a chunk header cut off by the file's end.
    // The byte offsets of their four-letter ids, in order. Empty unless the verdict is fine.
    std::vector<juce::int64> metadataIds;
    // The frames an AIFF file's reader is to play: the count its common chunk gives, at most the whole frames
    // its sound data chunk holds (whatever order the two come in). -1 where the walk does not say.
    juce::int64 soundFrames = -1;
};

// Asked while the walk reads, at least at every 64 KiB of the file; returning true ends the walk (stopped).
using StopCheck = std::function<bool()>;

// Walks the chunk structure of a WAV (RIFF or RF64) or AIFF (AIFF or AIFC) file the way JUCE's readers walk
// it, visiting every chunk they visit (a chunk that starts before the end the file's header states is read
// whole, even when its header crosses that end), before any reader runs. It refuses what would make a reader
// divide by zero, loop forever, read its own header as sound or allocate what the file cannot hold: a chunk
// (other than the sound data, whose cut-off end is judged later by the frame count) whose declared size runs
// past the file, a "smpl", "cue ", "MARK" or "COMT" chunk that claims more entries than its size holds, a label
// inside a "LIST" that does not fit, more chunks than any real file has, a missing format chunk, zero channels,
// a zero sample rate, an AIFF sound data chunk without a whole frame, or encodings the readers cannot decode.
// formatName is the JUCE format that will read the file ("WAV file", "AIFF file"); other formats pass
// unchecked. The file is read through a window of 64 KiB, so a file of many small chunks costs one read call
// per window, not one per chunk.
Inspection inspect (juce::InputStream& in, const juce::String& formatName, const StopCheck& stop = {});

// The verdict of inspect alone.
Verdict check (juce::InputStream& in, const juce::String& formatName, const StopCheck& stop = {});

// The stream as JUCE's reader is to see it: the chunk ids at metadataIds read as "JUNK", so the reader skips
// those chunks as padding and parses only the ones that describe the sound. Its XML, string and loop parsers
// never see the file's bytes, and nothing in the program uses what they would have found. Takes over source.
std::unique_ptr<juce::InputStream> withoutMetadata (std::unique_ptr<juce::InputStream> source,
                                                    std::vector<juce::int64> metadataIds);
} // namespace koband::sampleHeaders
