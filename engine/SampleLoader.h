#pragma once

#include "engine/DecodeChild.h"
#include "engine/SampleData.h"
#include <juce_core/juce_core.h>
#include <functional>

namespace juce
{
class AudioFormatReader;
}

namespace koband
{
// Decodes the first ten seconds of an audio file into a mono SampleData. Runs on the loader thread and never
// lets an exception out. A file from outside is opened only when it is a regular file, its header is walked
// for damage before any reader sees it, and it is decoded in a child process (see DecodeChild.h), so that no
// file can crash, hang or exhaust the instrument. Bytes compiled into the program are decoded in place.
class SampleLoader
{
public:
    struct Result
    {
        SampleData::Ptr sample;   // null on failure
        juce::String error;       // empty on success
        bool cancelled = false;   // the decode was stopped early: there is nothing to show or publish
    };

    // Asked while decoding, at least every 10 ms; returning true abandons the decode.
    using StopCheck = std::function<bool()>;
    using DecodeOptions = decodeChild::Options;

    // Finds a reader for the file and decodes it in a child process; every error text starts with the
    // file's name.
    static Result load (const juce::File& file, const StopCheck& shouldStop = {}, const DecodeOptions& options = {});

    // Decodes trusted bytes (an embedded factory sample) in this process; file names the sample.
    static Result loadTrusted (const void* data, size_t size, const juce::File& file, const StopCheck& shouldStop = {});

    // Decodes from a reader that is already open, in this process; file names the sample.
    static Result read (juce::AudioFormatReader& reader, const juce::File& file, const StopCheck& shouldStop = {});

    // The status notice for a file longer than the part that was kept.
    static juce::String truncationNotice (const juce::String& name);

    // The status notice for a file whose sound was kept only up to where its decoder found damage, that many
    // seconds in. The slot shows it after the file's name, so it does not name the file again: its point must
    // show before a narrow slot cuts the line.
    static juce::String damageNotice (double seconds);

    static constexpr double maxSeconds = sampleDecoding::maxSeconds;
    static constexpr double maxSampleRate = sampleDecoding::maxSampleRate;
    static constexpr int maxChannels = sampleDecoding::maxChannels;
};
} // namespace koband
