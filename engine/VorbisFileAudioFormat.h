#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace koband
{
// Reads Ogg Vorbis files through the system's libvorbisfile as a stream, from the first page to the last (see
// DecodingReader.h): reading only. The length is the decoder's (the granule positions), so digital silence at
// the end is sound like any other. A chained file is read link by link, each with its own channel count (a
// link whose channels differ from the first's reads as its average on every channel); a link at another sample
// rate ends the sound there. A gap in the pages (a page lost to damage) or a link the decoder cannot read ends
// it as damaged.
class VorbisFileAudioFormat : public juce::AudioFormat
{
public:
    VorbisFileAudioFormat();
    ~VorbisFileAudioFormat() override;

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
