#pragma once

#include "engine/SampleData.h"
#include <juce_core/juce_core.h>
#include <functional>

namespace juce
{
class AudioFormatReader;
}

namespace koband
{
// Decodes the first ten seconds of an audio file into a mono SampleData. Runs on the loader thread: it opens
// only regular files, reads in chunks between which it asks whether to stop, refuses headers that claim
// impossible sizes and never lets an exception out.
class SampleLoader
{
public:
    struct Result
    {
        SampleData::Ptr sample;   // null on failure
        juce::String error;       // empty on success
        bool cancelled = false;   // the decode was stopped early: there is nothing to show or publish
    };

    // Asked between chunks of decoding; returning true abandons the decode.
    using StopCheck = std::function<bool()>;

    // Finds a reader for the file and decodes it; every error text starts with the file's name.
    static Result load (const juce::File& file, const StopCheck& shouldStop = {});

    // Decodes from a reader that is already open, as load does once it has found one; file names the sample.
    static Result read (juce::AudioFormatReader& reader, const juce::File& file, const StopCheck& shouldStop = {});

    // The status notice for a file longer than the part that was kept.
    static juce::String truncationNotice (const juce::String& name);

    static constexpr double maxSeconds = 10.0;
    // Beyond these a header is taken to be damaged rather than trusted with an allocation.
    static constexpr double maxSampleRate = 768000.0;
    static constexpr int maxChannels = 256;
};
} // namespace koband
