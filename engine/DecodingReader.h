#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <vector>

namespace koband
{
// A reader of compressed audio that decodes its stream from the first frame on, block by block, until the
// decoder ends it, and says where and why it ended. Its length is only what the header says (or an estimate):
// the loader decodes to the stream's end instead, up to the frames it keeps. Frames asked for past the end read
// as silence. Out-of-order reads start again from the first frame. The values are floats.
class DecodingReader : public juce::AudioFormatReader
{
public:
    enum class End
    {
        none,          // the decoder has not ended the stream yet
        streamEnded,   // the stream ended (a cut-off file ends so too: what it holds is sound)
        damaged,       // the decoder found damage at the end frame: nothing from there on is sound
        rateChanged    // the stream goes on at another sample rate from the end frame on
    };

    DecodingReader (juce::InputStream* source, const juce::String& formatName);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    End end() const noexcept { return ended; }
    // The first frame that is not the stream's sound, once it has ended; -1 before.
    juce::int64 endFrame() const noexcept { return ended == End::none ? -1 : decoded; }

protected:
    // Decodes on from where the last call left off, and hands what it decoded to deliver(), or ends the
    // stream with finish(). A call may do neither (a packet that holds no sound); it is then asked again.
    virtual void decodeMore() = 0;

    // Sets the decoder back to the stream's first frame; false when it cannot.
    virtual bool restart() = 0;

    // Frames decoded, one pointer per channel of the decoder's own. A block of another channel count than the
    // reader's (a chained stream whose parts differ) reads as its average on every channel.
    void deliver (const float* const* channels, int channelCount, int frames);
    void finish (End why) noexcept;

    // Where the stream's own header states its end exactly (not as an estimate): frames delivered past it
    // are the codec's padding, not sound, and the stream ends there.
    void setStatedEnd (juce::int64 frames) noexcept { statedEnd = frames; }

private:
    // The frame the next read goes on from.
    juce::int64 position() const noexcept { return decoded - blockFrames + blockRead; }
    // Makes sure that unread frames are in the block, or that the stream has ended.
    void fill();

    std::vector<std::vector<float>> block; // one per channel of the reader
    int blockFrames = 0, blockRead = 0;
    juce::int64 decoded = 0; // frames delivered since the first
    juce::int64 statedEnd = -1;
    End ended = End::none;
};
} // namespace koband
