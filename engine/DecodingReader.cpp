/*
 * Turns a decoder that hands over blocks of its own size into reads of any frame range.
 * readSamples asks fill for frames, fill calls the subclass's decodeMore until deliver brings a
 * block or finish ends the stream, and the read copies from that one block. blockRead, blockFrames
 * and decoded together give the read position, so they have to change in step.
 */
#include "engine/DecodingReader.h"

namespace koband
{
DecodingReader::DecodingReader (juce::InputStream* source, const juce::String& formatName)
    : juce::AudioFormatReader (source, formatName)
{
    usesFloatingPointData = true;
    bitsPerSample = 32;
}

bool DecodingReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                  juce::int64 startSampleInFile, int numSamples)
{
    if (numSamples <= 0)
        return true;

    if (startSampleInFile < position())
    {
        if (! restart())
            return false;
        // position() is worked out from all three counters, so they go to zero together. The old
        // end is forgotten too, or fill would decode nothing more.
        blockFrames = blockRead = 0;
        decoded = 0;
        ended = End::none;
    }
    while (position() < startSampleInFile)
    {
        fill();
        if (blockRead >= blockFrames)
            break;
        blockRead += (int) std::min ((juce::int64) (blockFrames - blockRead), startSampleInFile - position());
    }

    // From here on the stream's frames, as long as there are any (none when it ended before the start).
    int written = 0;
    while (written < numSamples && position() == startSampleInFile + written)
    {
        fill();
        if (blockRead >= blockFrames)
            break;

        const int n = std::min (numSamples - written, blockFrames - blockRead);
        // Destination channels beyond the reader's own repeat its last channel, and null ones are
        // skipped.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (auto* d = destChannels[ch])
                std::memcpy (reinterpret_cast<float*> (d) + startOffsetInDestBuffer + written,
                             block[(size_t) std::min (ch, (int) block.size() - 1)].data() + blockRead,
                             sizeof (float) * (size_t) n);
        blockRead += n;
        written += n;
    }

    for (int ch = 0; ch < numDestChannels; ++ch)
        if (auto* d = destChannels[ch])
            std::fill_n (reinterpret_cast<float*> (d) + startOffsetInDestBuffer + written, numSamples - written, 0.0f);
    return true;
}

void DecodingReader::fill()
{
    while (blockRead >= blockFrames && ended == End::none)
    {
        // The block is used up here, so blockRead equals blockFrames and emptying it leaves
        // position() unchanged. The loop asks again when a call neither delivers nor finishes.
        blockRead = blockFrames = 0;
        decodeMore();
    }
}

void DecodingReader::deliver (const float* const* channels, int channelCount, int frames)
{
    if (ended != End::none || frames <= 0 || channelCount <= 0)
        return;
    // With a stated end of 1000 and 900 frames decoded, a block of 256 is cut to 100 and the
    // stream ends after it.
    const bool last = statedEnd >= 0 && decoded + frames >= statedEnd;
    if (last)
        frames = (int) std::max ((juce::int64) 0, statedEnd - decoded);

    const auto outputs = (size_t) std::max (1u, numChannels);
    block.resize (outputs);
    for (auto& channel : block)
        if ((int) channel.size() < frames)
            channel.resize ((size_t) frames);

    if (channelCount == (int) outputs)
    {
        for (size_t ch = 0; ch < outputs; ++ch)
            std::memcpy (block[ch].data(), channels[ch], sizeof (float) * (size_t) frames);
    }
    else
    {
        auto* mix = block[0].data();
        juce::FloatVectorOperations::copyWithMultiply (mix, channels[0], 1.0f / (float) channelCount, frames);
        for (int ch = 1; ch < channelCount; ++ch)
            juce::FloatVectorOperations::addWithMultiply (mix, channels[ch], 1.0f / (float) channelCount, frames);
        for (size_t ch = 1; ch < outputs; ++ch)
            std::memcpy (block[ch].data(), mix, sizeof (float) * (size_t) frames);
    }
    blockRead = 0;
    blockFrames = frames;
    decoded += frames;
    if (last)
        finish (End::streamEnded);
}

// The first reason stays: a later call cannot replace it until a restart clears it.
void DecodingReader::finish (End why) noexcept
{
    if (ended == End::none)
        ended = why;
}
} // namespace koband
