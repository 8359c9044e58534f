#pragma once

#include <juce_core/juce_core.h>
#include <array>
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
    noSoundData,   // the file holds no sound data chunk, or no whole frame in it
    noRate,        // the format chunk gives a sample rate of zero
    damaged,       // a header or chunk that cannot be true: it runs past the file, claims more entries than
                   // it can hold, is missing, or gives a count or format no file has (no channels, an AIFF
                   // frame count of 2^31 or more)
    stopped        // the walk was asked to stop before it ended
};

// A stretch of chunks that JUCE's reader is to skip as one: the chunk header at `at` reads as `header` (a
// padding chunk whose size spans the stretch), and the reader jumps from there to the stretch's end.
struct Padding
{
    juce::int64 at = 0;
    std::array<char, 8> header {};

    bool operator== (const Padding& other) const { return at == other.at && header == other.header; }
};

struct Inspection
{
    Verdict verdict = Verdict::fine;
    // The chunks JUCE's reader is not to see: those it would parse for metadata (texts, XML, loops, cue
    // points), an AIFF version chunk, empty chunks (at an empty chunk it does not know, the WAV reader ends its
    // walk, before sound data that may come later) and a chunk header cut off by the file's end. Each stretch of
    // them between the chunks that describe the sound reads to the reader as one padding chunk, so that a
    // file of thousands of them costs the reader one step. In file order; empty unless the verdict is fine.
    std::vector<Padding> padding;
    // The frames an AIFF file's reader is to play: the count its common chunk gives, at most the whole frames
    // its sound data chunk holds (whatever order the two come in). -1 where the walk does not say.
    juce::int64 soundFrames = -1;
    // Where the reader's first frame lies in the file: the sound data that it will read. The frames the file
    // really holds are the bytes from there to its end; 0 where the walk does not say.
    juce::int64 soundStart = 0;
};

// Asked while the walk reads, at least at every 64 KiB of the file; returning true ends the walk (stopped).
using StopCheck = std::function<bool()>;

// Walks the chunk structure of a WAV (RIFF or RF64) or AIFF (AIFF or AIFC) file the way JUCE's readers walk
// it, visiting every chunk they visit (a chunk that starts before the end the file's header states is read
// whole, even when its header crosses that end), before any reader runs. It refuses what would make a reader
// divide by zero, loop forever, read its own header as sound or allocate what the file cannot hold: a chunk
// (other than the sound data, whose cut-off end is judged later by the frame count) whose declared size runs
// past the file, a "smpl", "cue ", "MARK" or "COMT" chunk that claims more entries than its size holds, a label
// inside a "LIST" that does not fit, more stretches of hidden chunks than any real file has, a missing format
// chunk, zero channels, a zero sample rate, an AIFF frame count the reader would take as negative, an AIFF
// sound data chunk without a whole frame, or encodings the readers cannot decode. formatName is the JUCE
// format that will read the file ("WAV file", "AIFF file"); other formats pass unchecked. However many chunks
// a file has, the walk visits them all; it reads the file through a window of 64 KiB, so a file of many small
// chunks costs one read call per window, not one per chunk, and stop is asked at every window.
Inspection inspect (juce::InputStream& in, const juce::String& formatName, const StopCheck& stop = {});

// The verdict of inspect alone.
Verdict check (juce::InputStream& in, const juce::String& formatName, const StopCheck& stop = {});

// The stream as JUCE's reader is to see it: the chunk header at each padding's place reads as its padding
// header, so the reader skips those stretches and parses only the chunks that describe the sound. Its XML,
// string and loop parsers never see the file's bytes, and nothing in the program uses what they would have
// found. Takes over source.
std::unique_ptr<juce::InputStream> withoutMetadata (std::unique_ptr<juce::InputStream> source,
                                                    std::vector<Padding> padding);
} // namespace koband::sampleHeaders
