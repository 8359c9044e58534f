#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace koband
{
// The common ground of the formats that only read (libFLAC, libvorbisfile and FFmpeg): no writer, any rate,
// any depth, compressed.
class ReadingFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;

protected:
    // What createReaderFor returns for a reader that did or did not open: the reader, or nothing, in which case
    // the reader takes its stream with it only when the caller asked for that.
    static juce::AudioFormatReader* handOver (std::unique_ptr<juce::AudioFormatReader> reader, bool opened,
                                              bool deleteStreamIfOpeningFails)
    {
        if (opened)
            return reader.release();
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;
        return nullptr;
    }
};
} // namespace koband
