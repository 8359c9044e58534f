#include "engine/FfmpegAudioFormats.h"
#include "engine/DecodingReader.h"

#include <algorithm>

#if PLINQ_HAVE_FFMPEG

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace koband
{
namespace
{
class FfmpegReader : public DecodingReader
{
public:
    FfmpegReader (juce::InputStream* source, const juce::String& formatName) : DecodingReader (source, formatName) {}

    ~FfmpegReader() override { close(); }

    // Opens the stream with one demuxer and prepares the decoder of its best audio stream.
    bool open (const char* demuxerName)
    {
        close();
        input->setPosition (0);

        const auto* demuxer = av_find_input_format (demuxerName);
        if (demuxer == nullptr)
            return false;

        constexpr int ioBufferSize = 1 << 16;
        auto* ioBuffer = static_cast<unsigned char*> (av_malloc (ioBufferSize));
        if (ioBuffer == nullptr)
            return false;

        io = avio_alloc_context (ioBuffer, ioBufferSize, 0, this, &readPacket, nullptr, &seek);
        if (io == nullptr)
        {
            av_free (ioBuffer);
            return false;
        }

        container = avformat_alloc_context();
        if (container == nullptr)
            return false;

        container->pb = io;
        container->flags |= AVFMT_FLAG_CUSTOM_IO;
        container->io_open = &refuseNestedOpen;

        // On failure avformat_open_input frees the context itself.
        if (avformat_open_input (&container, nullptr, demuxer, nullptr) < 0)
        {
            container = nullptr;
            return false;
        }

        if (avformat_find_stream_info (container, nullptr) < 0)
            return false;

        const AVCodec* decoder = nullptr;
        streamIndex = av_find_best_stream (container, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex < 0 || decoder == nullptr)
            return false;

        auto* stream = container->streams[streamIndex];
        codec = avcodec_alloc_context3 (decoder);
        if (codec == nullptr || avcodec_parameters_to_context (codec, stream->codecpar) < 0)
            return false;

        codec->pkt_timebase = stream->time_base;
        // The decoders check the frames' checksums and refuse a frame that fails any check, rather than playing
        // on through what they could not make sense of. (The stricter bitstream and buffer checks are left
        // off: they silence parts of valid files, such as LAME's MPEG-2 frames that read past their stated
        // size, without reporting anything.)
        codec->err_recognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
        if (avcodec_open2 (codec, decoder, nullptr) < 0)
            return false;

        if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
            return false;

        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr)
            return false;

        sampleRate = codec->sample_rate;
        numChannels = (unsigned int) codec->ch_layout.nb_channels;

        // The frames are decoded to the stream's end. A container that keeps the stream's length (an MP4's
        // edit list, an MP3's Xing header) also ends it there, before the encoder's padding; where it keeps none
        // (an MP3 without a Xing header, raw AAC) the length is only an estimate from the bit rate.
        const AVRational frames { 1, codec->sample_rate };
        lengthInSamples = 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            lengthInSamples = av_rescale_q (stream->duration, stream->time_base, frames);
        else if (container->duration != AV_NOPTS_VALUE && container->duration > 0)
            lengthInSamples = av_rescale_q (container->duration, AVRational { 1, AV_TIME_BASE }, frames);
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0
            && container->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            setStatedEnd (lengthInSamples);
        return true;
    }

private:
    static int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto* in = static_cast<FfmpegReader*> (opaque)->input;
        const int n = in->read (buffer, size);
        return n > 0 ? n : AVERROR_EOF;
    }

    static int64_t seek (void* opaque, int64_t offset, int whence)
    {
        auto* in = static_cast<FfmpegReader*> (opaque)->input;
        const auto total = in->getTotalLength();
        switch (whence & ~AVSEEK_FORCE)
        {
            case AVSEEK_SIZE: return total >= 0 ? total : -1;
            case SEEK_SET: break;
            case SEEK_CUR: offset += in->getPosition(); break;
            case SEEK_END:
                if (total < 0)
                    return -1;
                offset += total;
                break;
            default: return -1;
        }
        if (offset < 0 || ! in->setPosition (offset))
            return -1;
        return offset;
    }

    static int refuseNestedOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR (EPERM);
    }

    // Decodes the next frame of the audio stream. Each frame is held back until the next one decodes: damage
    // that breaks a frame may begin unseen in the frame before it, which has no check of its own, so a frame
    // the decoder refuses drops the one held back. When a frame decodes after a refused one, the sound ends
    // there as damaged; when the stream ends first, the refused frame was what is left of a frame in a file
    // cut off.
    void decodeMore() override
    {
        for (;;)
        {
            const int received = avcodec_receive_frame (codec, frame);
            if (received == 0)
            {
                const auto taken = takeFrame();
                av_frame_unref (frame);
                if (taken == End::damaged)
                {
                    refuseFrame();
                    continue;
                }
                if (refused)
                    return finish (End::damaged);
                if (taken == End::rateChanged)
                {
                    deliverHeld();
                    return finish (taken);
                }
                if (scratch.frames == 0)
                    continue;
                const bool delivering = holding;
                deliverHeld();
                std::swap (held, scratch);
                holding = true;
                if (delivering)
                    return;
                continue;
            }
            if (received == AVERROR_EOF || (received == AVERROR (EAGAIN) && draining))
            {
                deliverHeld();
                return finish (End::streamEnded);
            }
            if (received != AVERROR (EAGAIN))
                return finish (End::damaged);

            const int read = av_read_frame (container, packet);
            if (read < 0)
            {
                // The end of the file, cut off or not, ends the stream; anything else the demuxer could not
                // read is damage.
                if (read != AVERROR_EOF && ! avio_feof (container->pb))
                    return finish (End::damaged);
                draining = true;
                avcodec_send_packet (codec, nullptr);
                continue;
            }

            if (packet->stream_index == streamIndex)
            {
                const int sent = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0 ? AVERROR_INVALIDDATA
                                                                             : avcodec_send_packet (codec, packet);
                if (sent < 0 && sent != AVERROR (EAGAIN))
                    refuseFrame();
            }
            av_packet_unref (packet);
        }
    }

    void refuseFrame()
    {
        holding = false;
        refused = true;
    }

    void deliverHeld()
    {
        if (holding)
            deliver (held.pointers.data(), held.channels, held.frames);
        holding = false;
    }

    // Converts the decoded frame into scratch: none, or damaged for a frame the decoder flags or that cannot be
    // converted, or rateChanged.
    End takeFrame()
    {
        if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0 || frame->nb_samples < 0
            || frame->ch_layout.nb_channels <= 0)
            return End::damaged;
        if (frame->sample_rate != (int) sampleRate)
            return End::rateChanged;

        const int channels = frame->ch_layout.nb_channels;
        if (converter == nullptr || frame->format != converterFormat || channels != converterChannels)
        {
            swr_free (&converter);
            if (swr_alloc_set_opts2 (&converter, &frame->ch_layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate,
                                     &frame->ch_layout, (AVSampleFormat) frame->format, frame->sample_rate, 0,
                                     nullptr)
                    < 0
                || swr_init (converter) < 0)
                return End::damaged;
            converterFormat = frame->format;
            converterChannels = channels;
        }

        const int n = frame->nb_samples;
        scratch.planes.resize ((size_t) channels);
        scratch.pointers.resize ((size_t) channels);
        planes.resize ((size_t) channels);
        for (size_t ch = 0; ch < (size_t) channels; ++ch)
        {
            if ((int) scratch.planes[ch].size() < n)
                scratch.planes[ch].resize ((size_t) n);
            scratch.pointers[ch] = scratch.planes[ch].data();
            planes[ch] = reinterpret_cast<uint8_t*> (scratch.planes[ch].data());
        }

        const int converted = swr_convert (converter, planes.data(), n,
                                           const_cast<const uint8_t**> (frame->extended_data), n);
        if (converted < 0)
            return End::damaged;
        scratch.frames = converted;
        scratch.channels = channels;
        return End::none;
    }

    // Reading out of order: start again from the beginning.
    bool restart() override
    {
        if (av_seek_frame (container, streamIndex, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers (codec);
        draining = holding = refused = false;
        return true;
    }

    void close()
    {
        swr_free (&converter);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        if (container != nullptr)
            avformat_close_input (&container);
        if (io != nullptr)
        {
            av_freep (&io->buffer);
            avio_context_free (&io);
        }
        streamIndex = -1;
        converterFormat = converterChannels = -1;
        draining = holding = refused = false;
    }

    // A decoded frame as planar floats in the frame's own channels.
    struct Block
    {
        std::vector<std::vector<float>> planes;
        std::vector<const float*> pointers;
        int frames = 0, channels = 0;
    };

    AVIOContext* io = nullptr;
    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* converter = nullptr;
    int converterFormat = -1, converterChannels = -1;
    int streamIndex = -1;

    Block held, scratch;      // the frame held back, and the one just decoded
    std::vector<uint8_t*> planes;
    bool holding = false;
    bool refused = false; // the decoder refused a frame, and none has decoded since
    bool draining = false;
};
} // namespace

FfmpegAudioFormat::FfmpegAudioFormat (const juce::String& name, const juce::String& extensions,
                                      std::vector<const char*> demuxerNames)
    : ReadingFormat (name, juce::StringArray::fromTokens (extensions, false)), demuxers (std::move (demuxerNames))
{
    // Damaged files are reported through the loader's status; FFmpeg's own warnings would only clutter stderr.
    av_log_set_level (AV_LOG_FATAL);
}
FfmpegAudioFormat::~FfmpegAudioFormat() = default;

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<FfmpegReader> (sourceStream, getFormatName());
    const bool opened = std::any_of (demuxers.begin(), demuxers.end(), [&] (const char* d) { return reader->open (d); });
    return handOver (std::move (reader), opened, deleteStreamIfOpeningFails);
}
} // namespace koband

#else

namespace koband
{
FfmpegAudioFormat::FfmpegAudioFormat (const juce::String& name, const juce::String& extensions,
                                      std::vector<const char*> demuxerNames)
    : ReadingFormat (name, juce::StringArray::fromTokens (extensions, false)), demuxers (std::move (demuxerNames))
{
}
FfmpegAudioFormat::~FfmpegAudioFormat() = default;

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}
} // namespace koband

#endif
