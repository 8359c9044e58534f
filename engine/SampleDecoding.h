#pragma once

#include "engine/SampleHeaders.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <cstdint>
#include <functional>
#include <memory>

// The decoding steps the sample loader shares between its two places of work: the decode child (for files
// from outside) and the loader thread itself (for the embedded factory samples and readers handed in).
namespace koband::sampleDecoding
{
// How a decode ended; the values travel between processes, so they never change.
enum class Outcome : uint32_t
{
    ok = 0,
    notAudio = 1,      // no format of this build opens files with this name's extension
    noRate = 2,        // the header gives no sample rate
    noAudio = 3,       // at most one frame, or no sound data
    readFailed = 4,    // the frames stop short: the file is cut off
    cancelled = 5,     // asked to stop
    damaged = 6,       // a header or chunk that cannot be true
    notThisFormat = 7, // the bytes are not of the format the extension names, or its header is missing
    unsupported = 8,   // an encoding no reader here decodes
    notNumbers = 9,    // frames whose values are not numbers
    beyondAudio = 10,  // frames far beyond any audio level
    decodeFailed = 11, // the decoder broke down on the data (crashed, hung, ran out of its limits), or the
                       // stream is damaged from its first frame
    ratesDiffer = 12   // a chained stream goes on at another sample rate within the frames kept
};

// What the reader's header promises and how much of it is kept.
struct Plan
{
    double rate = 0.0;
    juce::int64 length = 0; // frames the reader reports; for a compressed stream, those read finds
    juce::int64 frames = 0; // frames kept: at most the first ten seconds
    int channels = 0;
    bool restDamaged = false; // the frames kept end where the decoder found damage: the rest is not sound
};

constexpr double maxSeconds = 10.0;
// Beyond these a header is taken to be damaged rather than trusted with an allocation.
constexpr double maxSampleRate = 768000.0;
constexpr int maxChannels = 256;
// No sound comes anywhere near this (60 dB above full scale); a frame beyond it is not audio. Everything the
// sample voice makes of frames within it stays a finite number.
constexpr float maxLevel = 1000.0f;

// The frames kept of a file of that rate and length: the first ten seconds at most.
juce::int64 framesKept (double rate, juce::int64 length);

// The name of the format that reads files with this name's extension ("WAV file", "MP3 file", ...), or empty.
juce::String formatFor (const juce::String& fileName);

// What a header walk's verdict means for the decode.
Outcome outcomeOf (sampleHeaders::Verdict verdict);

using StopCheck = std::function<bool()>;
using FrameSink = std::function<bool (const float* mono, int count)>;

struct Opened
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when the outcome is not ok
    Outcome outcome = Outcome::notThisFormat;
    juce::int64 soundStart = 0; // where a WAV or AIFF file's first frame lies (see plan); 0 for other formats
};

// A reader of that format over the stream (which it takes over), or the outcome that refuses the file. A WAV
// or AIFF file's header is walked here, whoever walked it before (the file may have changed since), and what
// the walk refuses never reaches a reader; the reader sees the sound's own chunks only: the metadata chunks,
// whose texts, XML and loops nothing here uses, read as padding (see SampleHeaders.h), and an AIFF file's
// length is what its sound data holds. stop is asked during the walk. FLAC, Ogg Vorbis, MP3 and M4A files are
// read by decoders that read to the stream's end (see DecodingReader.h), a WAV holding Ogg Vorbis too.
Opened openReader (const juce::String& formatName, std::unique_ptr<juce::InputStream> stream,
                   const StopCheck& stop = {});

// Checks the reader's header and works out what to keep; ok when reading may start. A WAV or AIFF reader's
// frames must lie in its input from soundStart on (openReader's soundStart; 0 counts the whole input), or the
// file is taken to be cut off.
Outcome plan (juce::AudioFormatReader& reader, Plan& result, juce::int64 soundStart = 0);

// Reads the planned frames from frame 0 as the average of all channels, in chunks that go to sink in order
// (a sink that returns false ends the read as failed); stop is asked before every chunk. A frame of any
// channel whose value is not a number, or lies beyond maxLevel, ends the read with notNumbers or beyondAudio.
// A compressed stream (see DecodingReader.h) is decoded to its end, up to the planned frames: plan's length
// becomes the count of frames the stream holds, or the planned frames and one when it holds more. Where the
// decoder found damage, the frames before it are kept (restDamaged), unless there are at most one: then the
// read ends with decodeFailed. A stream that goes on at another sample rate within the planned frames ends it
// with ratesDiffer, and one that holds at most one frame with noAudio.
Outcome read (juce::AudioFormatReader& reader, Plan& plan, const StopCheck& stop, const FrameSink& sink);

// ok when every value is a number within maxLevel, else notNumbers or beyondAudio. The test looks at the
// bits, so it holds whatever floating-point options the build uses.
Outcome checkValues (const float* values, int count) noexcept;

// The status text of a failed outcome for a file of that name.
juce::String message (Outcome outcome, const juce::String& name);
} // namespace koband::sampleDecoding
