#pragma once

#include "engine/ReadingFormat.h"

namespace koband
{
// Reads FLAC files through the system's libFLAC, frame by frame (see DecodingReader.h): reading only. An error
// the decoder reports (lost sync, a damaged frame header, a frame that fails its checksum, a stream it cannot
// parse) with a frame after it, and a frame whose channels, sample rate or bits per sample differ from the
// stream information, end the sound there as damaged; errors with no frame after them (a file cut off in a
// frame, a tag after the last) end it as the stream's end. Metadata that cannot be read whole, or lacks the
// stream information, opens no reader.
class LibFlacAudioFormat : public ReadingFormat
{
public:
    LibFlacAudioFormat();
    ~LibFlacAudioFormat() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
} // namespace koband
