#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace koband
{
// Reads FLAC files through the system's libFLAC, frame by frame (see DecodingReader.h): reading only. An error
// the decoder reports (lost sync, a damaged frame header, a frame that fails its checksum, a stream it cannot
// parse) with a frame after it, and a frame whose channels, sample rate or bits per sample differ from the
// stream information, end the sound there as damaged; errors with no frame after them (a file cut off in a
// frame, a tag after the last) end it as the stream's end. Metadata that cannot be read whole, or lacks the
// stream information, opens no reader.
class LibFlacAudioFormat : public juce::AudioFormat
{
public:
    LibFlacAudioFormat();
    ~LibFlacAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};
} // namespace koband
