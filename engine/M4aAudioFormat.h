#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace koband
{
// Reads AAC (and the other audio codecs FFmpeg decodes) from MP4/M4A containers and raw ADTS streams, for
// platforms whose system offers no such decoder. Reading only; the demuxers are fixed, so a file can never
// make FFmpeg open another file or a network address.
class M4aAudioFormat : public juce::AudioFormat
{
public:
    M4aAudioFormat();
    ~M4aAudioFormat() override;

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
