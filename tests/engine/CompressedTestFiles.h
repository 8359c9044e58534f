/*
 * Builds small audio files from a function that gives the value for each channel and frame, then
 * works on them as raw bytes. A test writes a file with one of the two encoders, loads it with
 * bytesOf, looks up offsets with the frame or page finders, changes the string and puts it back
 * with replaceWith. The finders follow the lengths stored in the headers and decode no audio. The
 * STREAMINFO setters touch only the string in memory, so nothing reaches the disk until
 * replaceWith runs.
 */
#pragma once

#include "SampleTestSupport.h"
#include <FLAC/stream_encoder.h>
#include <functional>
#include <string>
#include <vector>

#if PLINQ_HAVE_FFMPEG
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}
#endif

// Compressed files written on the spot, for the formats JUCE cannot write or where a test needs to know every
// value: FLAC through libFLAC's encoder, MP3 and AAC through FFmpeg's encoders; and a look at their bytes.
namespace compressedfiles
{
using Bytes = std::string;

inline Bytes bytesOf (const juce::File& file)
{
    // The load's result is dropped, so a missing file comes back as an empty string.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return Bytes ((const char*) block.getData(), block.getSize());
}

inline bool replaceWith (const juce::File& file, const Bytes& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}

// A FLAC file of exactly these integer values (value (channel, frame) within the bit depth), in frames of
// blockSize. False when the encoder refuses.
inline bool writeFlac (const juce::File& file, unsigned int rate, unsigned int channels, unsigned int bits, int frames,
                       const std::function<FLAC__int32 (int, int)>& value, unsigned int blockSize = 4096)
{
    auto* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
        return false;
    // The settings come before the init call because libFLAC refuses them once the encoder is
    // initialised. The first refusal skips the rest and leaves ok false.
    bool ok = FLAC__stream_encoder_set_channels (encoder, channels)
              && FLAC__stream_encoder_set_bits_per_sample (encoder, bits)
              && FLAC__stream_encoder_set_sample_rate (encoder, rate)
              && FLAC__stream_encoder_set_blocksize (encoder, blockSize)
              && FLAC__stream_encoder_set_compression_level (encoder, 5)
              && FLAC__stream_encoder_init_file (encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr)
                     == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    std::vector<FLAC__int32> interleaved;
    // Feeds the encoder in chunks of up to 8192 frames, whatever blockSize is: 20000 frames go in
    // as 8192, 8192 and 3616.
    for (int start = 0; ok && start < frames; start += 8192)
    {
        const int n = std::min (8192, frames - start);
        interleaved.resize ((size_t) n * channels);
        for (int i = 0; i < n; ++i)
            for (unsigned int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) i * channels + ch] = value ((int) ch, start + i);
        ok = FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned int) n);
    }
    // Finish stands first in the expression so that it runs even after a failure. It encodes the
    // last partial block and completes STREAMINFO, so its own failure counts too.
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    return ok;
}

// Where a FLAC file's frames start: after "fLaC" and its metadata blocks. npos when the metadata does not end.
inline size_t flacFramesStart (const Bytes& b)
{
    // Skips the four marker bytes without checking them.
    size_t at = 4;
    while (at + 4 <= b.size())
    {
        const bool last = ((uint8_t) b[at] & 0x80) != 0;
        // A block header is one byte of last-block flag and type, then a 24-bit big-endian length
        // that leaves out the header itself. With a 34-byte STREAMINFO as the only block, this
        // goes from 4 to 4 + 4 + 34 = 42.
        at += 4 + ((size_t) (uint8_t) b[at + 1] << 16 | (size_t) (uint8_t) b[at + 2] << 8 | (uint8_t) b[at + 3]);
        // A last block that ends exactly at the end of the data still gives an offset, equal to
        // the size; one that runs past it gives npos.
        if (last)
            return at <= b.size() ? at : Bytes::npos;
    }
    return Bytes::npos;
}

// STREAMINFO's fields as the 64 bits after its block and frame sizes hold them: 20 bits of rate, 3 of channels
// - 1, 5 of bits per sample - 1 and 36 of the total sample count.
inline uint64_t flacInfo (const Bytes& b)
{
    // Byte 18 is 4 of marker, 4 of block header and 10 of block and frame sizes. The string must
    // hold at least 26 bytes, as the length is not checked here.
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | (uint8_t) b[18 + (size_t) i];
    return v;
}

inline void setFlacInfo (Bytes& b, uint64_t v)
{
    // Writes the top byte first, the reverse of flacInfo: i = 0 takes bits 56 to 63 and i = 7 the
    // lowest eight.
    for (int i = 0; i < 8; ++i)
        b[18 + (size_t) i] = (char) (v >> (56 - 8 * i));
}

inline void setFlacTotal (Bytes& b, uint64_t total)
{
    // Clears the low 36 bits and keeps the rest. The total must be below 2^36, or it would spill
    // into the bits per sample.
    setFlacInfo (b, (flacInfo (b) & ~((uint64_t (1) << 36) - 1)) | total);
}

inline void setFlacChannels (Bytes& b, unsigned int channels)
{
    // The field is the three bits from bit 41, so channels must be 1 to 8; stereo is stored as 1.
    // The frames keep the channel count they were encoded with.
    setFlacInfo (b, (flacInfo (b) & ~(uint64_t (7) << 41)) | (uint64_t) (channels - 1) << 41);
}

// The byte offsets of an Ogg file's pages, in order.
inline std::vector<size_t> oggPages (const Bytes& b)
{
    std::vector<size_t> pages;
    // Only the first page is searched for; each later one is taken to start where the one before
    // ends.
    for (size_t at = b.find ("OggS"); at != Bytes::npos && at + 27 <= b.size();)
    {
        pages.push_back (at);
        const size_t segments = (uint8_t) b[at + 26];
        // A page is 27 fixed bytes, a table of segment sizes and the segments. Two segments of 255
        // and 10 bytes make 27 + 2 + 265 = 294.
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < b.size(); ++i)
            length += (uint8_t) b[at + 27 + i];
        at += length;
    }
    return pages;
}

// The byte offsets of an MPEG-1 Layer III file's frames, in order, after its ID3v2 tag if it has one.
inline std::vector<size_t> mp3Frames (const Bytes& b)
{
    static const int kbps[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int rates[4] = { 44100, 48000, 32000, 0 };
    std::vector<size_t> frames;
    size_t at = 0;
    // The tag size has seven bits in each byte and leaves out the 10-byte tag header: size bytes
    // 0, 0, 2, 1 mean 257, so the frames start at 267.
    if (b.compare (0, 3, "ID3") == 0 && b.size() >= 10)
        at = 10 + ((size_t) (b[6] & 0x7f) << 21 | (size_t) (b[7] & 0x7f) << 14 | (size_t) (b[8] & 0x7f) << 7
                   | (size_t) (b[9] & 0x7f));
    // Ignores the lowest bit of the second byte, so frames with and without a checksum both match.
    // Anything else, such as a trailing tag, ends the walk.
    while (at + 4 <= b.size() && (uint8_t) b[at] == 0xff && ((uint8_t) b[at + 1] & 0xfe) == 0xfa)
    {
        const int bitRate = kbps[(uint8_t) b[at + 2] >> 4] * 1000, rate = rates[((uint8_t) b[at + 2] >> 2) & 3];
        if (bitRate == 0 || rate == 0)
            break;
        frames.push_back (at);
        // 128 kbps at 44100 Hz gives 417 bytes after integer division, or 418 with the padding bit
        // set. A last frame cut short is still listed, since only its four header bytes must be
        // there.
        at += (size_t) (144 * bitRate / rate + (((uint8_t) b[at + 2] >> 1) & 1));
    }
    return frames;
}

#if PLINQ_HAVE_FFMPEG
struct Encoding
{
    AVCodecID codec;
    const char* muxer;
    int frames = 22050;
    double rate = 44100.0;
    int channels = 2;
    int bitRate = 192000;
    int vbrQuality = -1; // LAME's VBR quality (0 best to 9); -1 for the constant bit rate
    bool xing = true;    // the MP3 muxer's Xing/Info header, which gives the frame count
};

// Encodes a signal with FFmpeg, for the formats JUCE cannot write. False when the encoder is missing.
inline bool encodeWithFfmpeg (const juce::File& file, const Encoding& e, const sampletest::Signal& signal,
                              juce::String& problem)
{
    const AVCodec* codec = avcodec_find_encoder (e.codec);
    if (codec == nullptr)
    {
        problem = "no encoder";
        return false;
    }

    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    // The outer loop sets the preference, so planar float wins whenever the encoder offers it,
    // whatever the order of the encoder's own list.
    for (const auto wanted : { AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_S16 })
        for (auto* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == wanted && format == AV_SAMPLE_FMT_NONE)
                format = wanted;
    if (format == AV_SAMPLE_FMT_NONE)
    {
        problem = "no usable sample format";
        return false;
    }

    const auto path = file.getFullPathName().toStdString();
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2 (&out, nullptr, e.muxer, path.c_str()) < 0)
    {
        problem = "no muxer";
        return false;
    }

    AVCodecContext* encoder = avcodec_alloc_context3 (codec);
    AVStream* stream = avformat_new_stream (out, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // From here on nothing returns early: a failure clears ok, later steps are skipped and the
    // frees at the end still run.
    bool ok = encoder != nullptr && stream != nullptr && frame != nullptr && packet != nullptr;

    if (ok)
    {
        encoder->sample_fmt = format;
        encoder->sample_rate = (int) e.rate;
        av_channel_layout_default (&encoder->ch_layout, e.channels);
        encoder->bit_rate = e.bitRate;
        if (e.vbrQuality >= 0)
        {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            // FFmpeg takes the quality in lambda units, hence the factor.
            encoder->global_quality = FF_QP2LAMBDA * e.vbrQuality;
        }
        // One tick per sample, so a frame's timestamp is simply its position.
        encoder->time_base = { 1, (int) e.rate };
        // Must be set before the encoder opens, because the codec's header data is made then.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2 (encoder, codec, nullptr) >= 0 && avcodec_parameters_from_context (stream->codecpar, encoder) >= 0;
        stream->time_base = encoder->time_base;
    }
    ok = ok && avio_open (&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    AVDictionary* options = nullptr;
    if (! e.xing)
        av_dict_set (&options, "write_xing", "0", 0);
    ok = ok && avformat_write_header (out, &options) >= 0;
    // Writing the header takes out the options it used and leaves the others, so the dictionary
    // needs freeing either way.
    av_dict_free (&options);

    // Takes packets until the encoder wants more input or has ended. The timestamps are rescaled
    // because writing the header may have changed the stream's time base.
    auto drain = [&] {
        while (avcodec_receive_packet (encoder, packet) == 0)
        {
            av_packet_rescale_ts (packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = ok && av_interleaved_write_frame (out, packet) >= 0;
        }
    };

    // Encoders that accept any length report 0 and get 1024. With 1152, the default 22050 frames
    // make 19 full frames and a last one of 162.
    const int frameSize = ok && encoder->frame_size > 0 ? encoder->frame_size : 1024;
    for (int pos = 0; ok && pos < e.frames; pos += frameSize)
    {
        // Length, format and layout are set again on each pass, because the unref below clears
        // them and the buffer is sized from them.
        frame->nb_samples = std::min (frameSize, e.frames - pos);
        frame->format = format;
        frame->sample_rate = (int) e.rate;
        av_channel_layout_copy (&frame->ch_layout, &encoder->ch_layout);
        ok = av_frame_get_buffer (frame, 0) >= 0;
        for (int ch = 0; ok && ch < e.channels; ++ch)
        {
            for (int i = 0; i < frame->nb_samples; ++i)
            {
                const float v = signal (ch, pos + i);
                // Planar formats keep each channel in its own plane. The default case is
                // interleaved: in stereo, channel 1 of frame 3 goes to index 7 of plane 0.
                switch (format)
                {
                    case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*> (frame->data[ch])[i] = v; break;
                    case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*> (frame->data[ch])[i] = (int16_t) (v * 32767.0f); break;
                    case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*> (frame->data[ch])[i] = (int32_t) (v * 2147483647.0f); break;
                    default: reinterpret_cast<int16_t*> (frame->data[0])[i * e.channels + ch] = (int16_t) (v * 32767.0f); break;
                }
            }
        }
        frame->pts = pos;
        ok = ok && avcodec_send_frame (encoder, frame) >= 0;
        av_frame_unref (frame);
        drain();
    }
    if (ok)
    {
        // A null frame tells the encoder that the input is over, so that it gives up the packets
        // it held back; they must be written before the trailer.
        avcodec_send_frame (encoder, nullptr);
        drain();
        ok = av_write_trailer (out) >= 0;
    }

    if (out->pb != nullptr)
        avio_closep (&out->pb);
    av_packet_free (&packet);
    av_frame_free (&frame);
    avcodec_free_context (&encoder);
    avformat_free_context (out);
    if (! ok)
        problem = "encoding failed";
    return ok;
}
#endif
} // namespace compressedfiles
