#pragma once

#include "engine/ReadingFormat.h"

namespace koband
{
// Reads Ogg Vorbis files through the system's libvorbisfile as a stream, from the first page to the last (see
// DecodingReader.h): reading only. The length is the decoder's (the granule positions), so digital silence at
// the end is sound like any other. A chained file is read link by link, each with its own channel count (a
// link whose channels differ from the first's reads as its average on every channel); a link at another sample
// rate ends the sound there. A gap in the pages (a page lost to damage) or a link the decoder cannot read ends
// it as damaged.
class VorbisFileAudioFormat : public ReadingFormat
{
public:
    VorbisFileAudioFormat();
    ~VorbisFileAudioFormat() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
} // namespace koband
