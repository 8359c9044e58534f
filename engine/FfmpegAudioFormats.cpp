#include "engine/FfmpegAudioFormats.h"
#include "engine/DecoderEnd.h"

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
class FfmpegReader : public juce::AudioFormatReader, public DecoderEnd
{
public:
    FfmpegReader (juce::InputStream* source, const juce::String& formatName) : juce::AudioFormatReader (source, formatName) {}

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
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = 0;

        const AVRational frames { 1, codec->sample_rate };
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            lengthInSamples = av_rescale_q (stream->duration, stream->time_base, frames);
        else if (container->duration != AV_NOPTS_VALUE && container->duration > 0)
            lengthInSamples = av_rescale_q (container->duration, AVRational { 1, AV_TIME_BASE }, frames);

        pending.assign (numChannels, {});
        return true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        if (startSampleInFile != nextFrame && ! rewindTo (startSampleInFile))
            return false;

        int written = 0;
        while (written < numSamples)
        {
            if (! refillPending())
                return false;
            if (pendingRead >= pendingCount)
                break;

            const int n = std::min (numSamples - written, pendingCount - pendingRead);
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (auto* d = destChannels[ch])
                    std::memcpy (reinterpret_cast<float*> (d) + startOffsetInDestBuffer + written,
                                 pending[(size_t) std::min (ch, (int) numChannels - 1)].data() + pendingRead,
                                 sizeof (float) * (size_t) n);
            pendingRead += n;
            written += n;
        }

        // A stream that ends before its stated length reads as silence there (the duration of an MP3 without
        // a frame count is an estimate); the loader keeps only the frames before it.
        if (written < numSamples && madeUpFrom < 0)
            madeUpFrom = startSampleInFile + written;
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (auto* d = destChannels[ch])
                std::fill_n (reinterpret_cast<float*> (d) + startOffsetInDestBuffer + written,
                             numSamples - written, 0.0f);

        nextFrame = startSampleInFile + numSamples;
        return true;
    }

    bool hasRunDry() const noexcept override { return madeUpFrom >= 0; }
    juce::int64 firstMadeUpFrame() const noexcept override { return madeUpFrom; }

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

    // Decodes the next frame of the audio stream into the pending planar buffer; false on a decoding error.
    // Decodes until some frames are pending or the stream has ended; false on a decoding error.
    bool refillPending()
    {
        while (pendingRead >= pendingCount && ! endOfStream)
            if (! decodeMore())
                return false;
        return true;
    }

    bool decodeMore()
    {
        for (;;)
        {
            const int received = avcodec_receive_frame (codec, frame);
            if (received == 0)
            {
                const bool ok = takeFrame();
                av_frame_unref (frame);
                return ok;
            }
            if (received == AVERROR_EOF)
            {
                endOfStream = true;
                return true;
            }
            if (received != AVERROR (EAGAIN))
                return false;

            if (draining)
            {
                endOfStream = true;
                return true;
            }

            const int read = av_read_frame (container, packet);
            if (read < 0)
            {
                if (read != AVERROR_EOF && ! avio_feof (container->pb))
                    return false;
                draining = true;
                avcodec_send_packet (codec, nullptr);
                continue;
            }

            if (packet->stream_index == streamIndex)
            {
                const int sent = avcodec_send_packet (codec, packet);
                // A damaged packet is skipped; the decoder recovers at the next one.
                if (sent < 0 && sent != AVERROR (EAGAIN) && sent != AVERROR_INVALIDDATA)
                {
                    av_packet_unref (packet);
                    return false;
                }
            }
            av_packet_unref (packet);
        }
    }

    bool takeFrame()
    {
        if (frame->ch_layout.nb_channels != (int) numChannels || frame->sample_rate != (int) sampleRate
            || frame->nb_samples < 0)
            return false;

        if (converter == nullptr || frame->format != converterFormat)
        {
            swr_free (&converter);
            if (swr_alloc_set_opts2 (&converter, &frame->ch_layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate,
                                     &frame->ch_layout, (AVSampleFormat) frame->format, frame->sample_rate, 0,
                                     nullptr)
                    < 0
                || swr_init (converter) < 0)
                return false;
            converterFormat = frame->format;
        }

        const int n = frame->nb_samples;
        std::vector<uint8_t*> planes (numChannels);
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            if ((int) pending[ch].size() < n)
                pending[ch].resize ((size_t) n);
            planes[ch] = reinterpret_cast<uint8_t*> (pending[ch].data());
        }

        const int converted = swr_convert (converter, planes.data(), n,
                                           const_cast<const uint8_t**> (frame->extended_data), n);
        if (converted < 0)
            return false;

        pendingRead = 0;
        pendingCount = converted;
        return true;
    }

    // Reading out of order: start again from the beginning and skip up to the frame asked for.
    bool rewindTo (juce::int64 target)
    {
        if (av_seek_frame (container, streamIndex, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers (codec);
        endOfStream = draining = false;
        pendingRead = pendingCount = 0;
        nextFrame = 0;

        while (nextFrame < target)
        {
            if (! refillPending())
                return false;
            if (pendingRead >= pendingCount)
                break;
            const auto skip = (int) std::min ((juce::int64) (pendingCount - pendingRead), target - nextFrame);
            pendingRead += skip;
            nextFrame += skip;
        }
        nextFrame = target;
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
        converterFormat = -1;
        nextFrame = 0;
        pendingRead = pendingCount = 0;
        endOfStream = draining = false;
        madeUpFrom = -1;
    }

    AVIOContext* io = nullptr;
    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* converter = nullptr;
    int converterFormat = -1;
    int streamIndex = -1;

    std::vector<std::vector<float>> pending;
    int pendingRead = 0, pendingCount = 0;
    juce::int64 nextFrame = 0;
    juce::int64 madeUpFrom = -1; // the first frame given as silence because the stream had ended
    bool endOfStream = false, draining = false;
};
} // namespace

FfmpegAudioFormat::FfmpegAudioFormat (const juce::String& name, const juce::String& extensions,
                                      std::vector<const char*> demuxerNames)
    : juce::AudioFormat (name, juce::StringArray::fromTokens (extensions, false)), demuxers (std::move (demuxerNames))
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
    for (const auto* demuxer : demuxers)
        if (reader->open (demuxer))
            return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}
} // namespace koband

#else

namespace koband
{
FfmpegAudioFormat::FfmpegAudioFormat (const juce::String& name, const juce::String& extensions,
                                      std::vector<const char*> demuxerNames)
    : juce::AudioFormat (name, juce::StringArray::fromTokens (extensions, false)), demuxers (std::move (demuxerNames))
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
