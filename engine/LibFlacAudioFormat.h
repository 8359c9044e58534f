#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace koband
{
// Reads FLAC files through the system's libFLAC, frame by frame (see DecodingReader.h): reading only. Every
// error the decoder reports (lost sync, a damaged frame header, a frame that fails its checksum, a stream it
// cannot parse) and every frame whose channels, sample rate or bits per sample differ from the stream
// information ends the sound at that frame as damaged; bytes after the last frame that hold no frame (a tag)
// end it as the stream's end. A header that cannot be read whole, or lacks its stream information, opens no
// reader.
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

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};
} // namespace koband
