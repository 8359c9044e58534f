#pragma once

#include "engine/ReadingFormat.h"
#include <vector>

namespace koband
{
// Reads compressed audio through FFmpeg, for platforms whose system offers no decoder: reading only, and the
// demuxers are fixed per format, so a file can never make FFmpeg open another file or a network address.
class FfmpegAudioFormat : public ReadingFormat
{
public:
    FfmpegAudioFormat (const juce::String& name, const juce::String& extensions, std::vector<const char*> demuxers);
    ~FfmpegAudioFormat() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

private:
    std::vector<const char*> demuxers;
};

// AAC (and the other codecs FFmpeg decodes) in MP4/M4A containers and raw ADTS streams.
class M4aAudioFormat : public FfmpegAudioFormat
{
public:
    M4aAudioFormat() : FfmpegAudioFormat ("M4A file", ".m4a .mp4 .aac", { "mov", "aac" }) {}
};

// MPEG audio layer III at every rate, MPEG-1, 2 and 2.5 alike.
class Mp3AudioFormat : public FfmpegAudioFormat
{
public:
    Mp3AudioFormat() : FfmpegAudioFormat ("MP3 file", ".mp3", { "mp3" }) {}
};
} // namespace koband
