#include <gtest/gtest.h>
#include "support/TestHome.h"
#include "engine/SampleLoader.h"
#include "SampleTestSupport.h"

#if PLINQ_HAVE_FFMPEG
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif

using koband::SampleLoader;

namespace
{
constexpr double rate = 44100.0;
constexpr int frames = 22050; // half a second
constexpr double toneHz = 440.0;

#if PLINQ_HAVE_FFMPEG
// Encodes a stereo tone with FFmpeg, for the formats JUCE cannot write. False when the encoder is missing.
bool encodeWithFfmpeg (const juce::File& file, AVCodecID codecId, const char* muxer, const sampletest::Signal& signal,
                       juce::String& problem)
{
    const AVCodec* codec = avcodec_find_encoder (codecId);
    if (codec == nullptr)
    {
        problem = "no encoder";
        return false;
    }

    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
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
    if (avformat_alloc_output_context2 (&out, nullptr, muxer, path.c_str()) < 0)
    {
        problem = "no muxer";
        return false;
    }

    AVCodecContext* encoder = avcodec_alloc_context3 (codec);
    AVStream* stream = avformat_new_stream (out, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = encoder != nullptr && stream != nullptr && frame != nullptr && packet != nullptr;

    if (ok)
    {
        encoder->sample_fmt = format;
        encoder->sample_rate = (int) rate;
        av_channel_layout_default (&encoder->ch_layout, 2);
        encoder->bit_rate = 192000;
        encoder->time_base = { 1, (int) rate };
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2 (encoder, codec, nullptr) >= 0 && avcodec_parameters_from_context (stream->codecpar, encoder) >= 0;
        stream->time_base = encoder->time_base;
    }
    ok = ok && avio_open (&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header (out, nullptr) >= 0;

    auto drain = [&] {
        while (avcodec_receive_packet (encoder, packet) == 0)
        {
            av_packet_rescale_ts (packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = ok && av_interleaved_write_frame (out, packet) >= 0;
        }
    };

    const int frameSize = ok && encoder->frame_size > 0 ? encoder->frame_size : 1024;
    for (int pos = 0; ok && pos < frames; pos += frameSize)
    {
        frame->nb_samples = std::min (frameSize, frames - pos);
        frame->format = format;
        frame->sample_rate = (int) rate;
        av_channel_layout_copy (&frame->ch_layout, &encoder->ch_layout);
        ok = av_frame_get_buffer (frame, 0) >= 0;
        for (int ch = 0; ok && ch < 2; ++ch)
        {
            for (int i = 0; i < frame->nb_samples; ++i)
            {
                const float v = signal (ch, pos + i);
                switch (format)
                {
                    case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*> (frame->data[ch])[i] = v; break;
                    case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*> (frame->data[ch])[i] = (int16_t) (v * 32767.0f); break;
                    case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*> (frame->data[ch])[i] = (int32_t) (v * 2147483647.0f); break;
                    default: reinterpret_cast<int16_t*> (frame->data[0])[i * 2 + ch] = (int16_t) (v * 32767.0f); break;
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

class SampleLoadFormats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeUniqueTempFolder ("plinq-formats");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // The decoded tone: one channel at the file's rate, the tone's pitch and level, about the right length.
    void expectTone (const juce::File& file, int frameTolerance)
    {
        const auto result = SampleLoader::load (file);
        ASSERT_NE (result.sample, nullptr) << file.getFileName() << ": " << result.error;
        const auto& s = *result.sample;
        EXPECT_EQ (s.sampleRate, rate) << file.getFileName();
        EXPECT_EQ (s.buffer.getNumChannels(), 1);
        EXPECT_NEAR (s.buffer.getNumSamples(), frames, frameTolerance) << file.getFileName();
        EXPECT_FALSE (s.truncated);
        EXPECT_EQ (s.path, file.getFullPathName());

        const float* x = s.buffer.getReadPointer (0);
        EXPECT_NEAR (sampletest::zeroCrossingHz (x, 4000, 18000, rate), toneHz, 1.0) << file.getFileName();
        EXPECT_NEAR (sampletest::rms (x, 4000, 18000), 0.5 / std::sqrt (2.0), 0.03) << file.getFileName();
    }

    juce::File folder;
    const sampletest::Signal tone = sampletest::sine (toneHz, rate);
};
} // namespace

TEST_F (SampleLoadFormats, JuceReadersDecodeWavAiffFlacAndOgg)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::AudioFormat& format;
        const char* name;
        int bits, quality, frameTolerance;
    };
    const Case cases[] = {
        { wav, "tone16.wav", 16, 0, 0 },    { wav, "tone24.wav", 24, 0, 0 },  { wav, "tone.bwf", 32, 0, 0 },
        { aiff, "tone.aiff", 16, 0, 0 },    { aiff, "tone.aif", 24, 0, 0 },   { flac, "tone.flac", 24, 0, 0 },
        { ogg, "tone.ogg", 16, 5, 64 },     { wav, "TONE.WAV", 16, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            c.format.createWriterFor (stream.get(), rate, 2, c.bits, {}, c.quality));
        ASSERT_NE (writer, nullptr) << c.name;
        stream.release();
        juce::AudioBuffer<float> buffer (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (ch, i, tone (ch, i));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        writer.reset();
        expectTone (file, c.frameTolerance);
    }
}

TEST_F (SampleLoadFormats, Mp3ThroughFfmpeg)
{
#if PLINQ_HAVE_FFMPEG
    const auto file = folder.getChildFile ("tone.mp3");
    juce::String problem;
    if (! encodeWithFfmpeg (file, AV_CODEC_ID_MP3, "mp3", tone, problem))
        GTEST_SKIP() << "cannot make an MP3 here: " << problem;
    // MP3 adds encoder delay and padding of up to a few frames of 1152 samples.
    expectTone (file, 3 * 1152);
#else
    GTEST_SKIP() << "FFmpeg, which makes the test file, is not available";
#endif
}

TEST_F (SampleLoadFormats, M4aAndAacThroughFfmpeg)
{
#if PLINQ_HAVE_FFMPEG
    struct Case
    {
        const char* name;
        const char* muxer;
    };
    for (const auto& c : { Case { "tone.m4a", "ipod" }, Case { "tone.mp4", "mp4" }, Case { "tone.aac", "adts" } })
    {
        const auto file = folder.getChildFile (c.name);
        juce::String problem;
        if (! encodeWithFfmpeg (file, AV_CODEC_ID_AAC, c.muxer, tone, problem))
            GTEST_SKIP() << "cannot make an AAC file here: " << problem;
        // MP4 edit lists trim the encoder delay; raw ADTS keeps it, up to two frames of 1024.
        expectTone (file, std::strcmp (c.muxer, "adts") == 0 ? 2048 : 64);
    }

    // An M4A that is cut short still decodes what is there, or reports a read failure; it never crashes.
    const auto whole = folder.getChildFile ("tone.m4a");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto cut = folder.getChildFile ("cut.m4a");
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    const auto result = SampleLoader::load (cut);
    if (result.sample == nullptr)
        EXPECT_TRUE (result.error.startsWith ("cut.m4a ")) << result.error;
#else
    GTEST_SKIP() << "this build has no M4A reader";
#endif
}
