// Sample files whose headers are hostile to the loader's walk: how long one takes to end in its outcome, and
// how long the instrument waits for it when it is closed in the middle of the load. And the ten seconds the
// loader keeps, as FLAC, Ogg Vorbis and MP3 files from outside.
#include <benchmark/benchmark.h>
#include "engine/SampleLoader.h"
#include "plugin/PluginProcessor.h"
#include <chrono>
#include <thread>

#if PLINQ_HAVE_FFMPEG
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif

namespace
{
using Clock = std::chrono::steady_clock;

void le32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }

// A valid 16-bit mono WAV of 4800 frames followed by `lists` "LIST" chunks of type "INFO", each holding
// `entries` empty sub-chunks: 512 x 4095 makes 16.8 MB that the header walk must visit entry by entry.
juce::File writeListBomb (int lists, int entries)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("plinq-list-bomb", ".wav");
    juce::MemoryOutputStream chunks;
    chunks.write ("fmt ", 4);
    le32 (chunks, 16);
    chunks.writeShort (1);
    chunks.writeShort (1);
    le32 (chunks, 48000);
    le32 (chunks, 96000);
    chunks.writeShort (2);
    chunks.writeShort (16);
    chunks.write ("data", 4);
    le32 (chunks, 9600);
    for (int i = 0; i < 4800; ++i)
        chunks.writeShort ((short) (8000.0 * std::sin (0.05 * i)));
    for (int l = 0; l < lists; ++l)
    {
        chunks.write ("LIST", 4);
        le32 (chunks, 4 + 8 * (juce::uint32) entries);
        chunks.write ("INFO", 4);
        for (int e = 0; e < entries; ++e)
        {
            chunks.write ("INAM", 4);
            le32 (chunks, 0);
        }
    }
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    le32 (out, 4 + (juce::uint32) chunks.getDataSize());
    out.write ("WAVE", 4);
    out.write (chunks.getData(), chunks.getDataSize());
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// From the request to the outcome: the walk in this process, the walk again in the decode worker, the decode.
// The argument is the number of "LIST" chunks: 512 make 16.8 MB, 4100 make 134 MB; both load.
void BM_SampleLoadListBomb (benchmark::State& state)
{
    const auto file = writeListBomb ((int) state.range (0), 4095);
    juce::String outcome;
    for (auto _ : state)
    {
        const auto result = koband::SampleLoader::load (file);
        outcome = result.sample != nullptr ? "loaded" : result.error;
        benchmark::DoNotOptimize (result.sample.get());
    }
    state.SetLabel (outcome.toStdString());
    file.deleteFile();
}
BENCHMARK (BM_SampleLoadListBomb)->Arg (512)->Arg (4100)->Unit (benchmark::kMillisecond)->Iterations (3);

// A valid 16-bit mono WAV whose 4800 frames come after `count` empty "JUNK" chunks: 300,000 make 2.4 MB,
// 16,000,000 make 128 MB of chunks that the walks visit one by one.
juce::File writeEmptyChunks (int count)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("plinq-empty-chunks", ".wav");
    juce::MemoryOutputStream chunks;
    chunks.write ("fmt ", 4);
    le32 (chunks, 16);
    chunks.writeShort (1);
    chunks.writeShort (1);
    le32 (chunks, 48000);
    le32 (chunks, 96000);
    chunks.writeShort (2);
    chunks.writeShort (16);
    for (int i = 0; i < count; ++i)
    {
        chunks.write ("JUNK", 4);
        le32 (chunks, 0);
    }
    chunks.write ("data", 4);
    le32 (chunks, 9600);
    for (int i = 0; i < 4800; ++i)
        chunks.writeShort ((short) (8000.0 * std::sin (0.05 * i)));
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    le32 (out, 4 + (juce::uint32) chunks.getDataSize());
    out.write ("WAVE", 4);
    out.write (chunks.getData(), chunks.getDataSize());
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// From the request to the outcome, as above; the argument is the number of empty chunks.
void BM_SampleLoadEmptyChunks (benchmark::State& state)
{
    const auto file = writeEmptyChunks ((int) state.range (0));
    juce::String outcome;
    for (auto _ : state)
    {
        const auto result = koband::SampleLoader::load (file);
        outcome = result.sample != nullptr ? "loaded" : result.error;
        benchmark::DoNotOptimize (result.sample.get());
    }
    state.SetLabel (outcome.toStdString());
    file.deleteFile();
}
BENCHMARK (BM_SampleLoadEmptyChunks)->Arg (300000)->Arg (16000000)->Unit (benchmark::kMillisecond)->Iterations (3);

// The instrument closed (its processor destroyed) a while after it was asked to load the same file: the time
// the destruction waits for the load. The argument is the delay in milliseconds.
void BM_ProcessorCloseDuringListBombLoad (benchmark::State& state)
{
    const auto file = writeListBomb (512, 4095);
    for (auto _ : state)
    {
        auto processor = std::make_unique<KobandAudioProcessor>();
        processor->requestSampleLoad (file, false);
        std::this_thread::sleep_for (std::chrono::milliseconds (state.range (0)));
        const auto start = Clock::now();
        processor.reset();
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }
    file.deleteFile();
}
BENCHMARK (BM_ProcessorCloseDuringListBombLoad)->Arg (10)->Arg (100)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);

// Ten seconds of 44.1 kHz stereo sound as compressed files hold it: a chord with a little noise.
constexpr double compressedRate = 44100.0;
constexpr int compressedFrames = 441000;

float compressedSignal (int channel, int i)
{
    const double t = i / compressedRate;
    const double chord = std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                         + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (330.0 + 2.0 * channel) * t);
    return (float) (0.3 * chord) + 0.02f * (float) (((juce::int64) i * 7919 + channel * 104729) % 1000 - 500) / 500.0f;
}

juce::File compressedFile (const char* extension)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getNonexistentChildFile ("plinq-bench", extension);
}

// Through one of JUCE's writers (FLAC, Ogg Vorbis).
juce::File writeCompressed (juce::AudioFormat& format, const char* extension, int bits, int quality)
{
    const auto file = compressedFile (extension);
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream == nullptr ? nullptr : format.createWriterFor (stream.get(), compressedRate, 2, bits, {}, quality));
    if (writer == nullptr)
        return {};
    stream.release();
    juce::AudioBuffer<float> buffer (2, compressedFrames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < compressedFrames; ++i)
            buffer.setSample (ch, i, compressedSignal (ch, i));
    return writer->writeFromAudioSampleBuffer (buffer, 0, compressedFrames) ? file : juce::File();
}

#if PLINQ_HAVE_FFMPEG
// An MP3 at 192 kb/s through FFmpeg's encoder; an empty file when this FFmpeg has none.
juce::File writeMp3()
{
    const AVCodec* codec = avcodec_find_encoder (AV_CODEC_ID_MP3);
    if (codec == nullptr)
        return {};
    const auto file = compressedFile (".mp3");
    const auto path = file.getFullPathName().toStdString();
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2 (&out, nullptr, "mp3", path.c_str()) < 0)
        return {};
    AVCodecContext* encoder = avcodec_alloc_context3 (codec);
    AVStream* stream = avformat_new_stream (out, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = encoder != nullptr && stream != nullptr && frame != nullptr && packet != nullptr;
    if (ok)
    {
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = (int) compressedRate;
        av_channel_layout_default (&encoder->ch_layout, 2);
        encoder->bit_rate = 192000;
        encoder->time_base = { 1, (int) compressedRate };
        ok = avcodec_open2 (encoder, codec, nullptr) >= 0
             && avcodec_parameters_from_context (stream->codecpar, encoder) >= 0;
        stream->time_base = encoder->time_base;
    }
    ok = ok && avio_open (&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header (out, nullptr) >= 0;
    auto drain = [&]
    {
        while (ok && avcodec_receive_packet (encoder, packet) == 0)
        {
            av_packet_rescale_ts (packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = av_interleaved_write_frame (out, packet) >= 0;
        }
    };
    const int frameSize = ok && encoder->frame_size > 0 ? encoder->frame_size : 1152;
    for (int pos = 0; ok && pos < compressedFrames; pos += frameSize)
    {
        frame->nb_samples = std::min (frameSize, compressedFrames - pos);
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = (int) compressedRate;
        av_channel_layout_copy (&frame->ch_layout, &encoder->ch_layout);
        ok = av_frame_get_buffer (frame, 0) >= 0;
        for (int ch = 0; ok && ch < 2; ++ch)
            for (int i = 0; i < frame->nb_samples; ++i)
                reinterpret_cast<float*> (frame->data[ch])[i] = compressedSignal (ch, pos + i);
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
    return ok ? file : juce::File();
}
#endif

// A ten-second compressed file from outside through a decode worker, as BM_SampleLoadTenSecondWav loads a WAV.
void loadCompressed (benchmark::State& state, const juce::File& file)
{
    if (file == juce::File())
    {
        state.SkipWithError ("the file could not be written");
        return;
    }
    juce::String outcome;
    for (auto _ : state)
    {
        const auto result = koband::SampleLoader::load (file);
        outcome = result.sample != nullptr ? juce::String (result.sample->buffer.getNumSamples()) + " frames"
                                           : result.error;
        benchmark::DoNotOptimize (result.sample.get());
    }
    state.SetLabel (outcome.toStdString());
    file.deleteFile();
}

void BM_SampleLoadTenSecondFlac (benchmark::State& state)
{
    juce::FlacAudioFormat flac;
    loadCompressed (state, writeCompressed (flac, ".flac", 16, 5));
}
BENCHMARK (BM_SampleLoadTenSecondFlac)->Unit (benchmark::kMillisecond);

void BM_SampleLoadTenSecondOgg (benchmark::State& state)
{
    juce::OggVorbisAudioFormat ogg;
    loadCompressed (state, writeCompressed (ogg, ".ogg", 16, 5));
}
BENCHMARK (BM_SampleLoadTenSecondOgg)->Unit (benchmark::kMillisecond);

#if PLINQ_HAVE_FFMPEG
void BM_SampleLoadTenSecondMp3 (benchmark::State& state)
{
    loadCompressed (state, writeMp3());
}
BENCHMARK (BM_SampleLoadTenSecondMp3)->Unit (benchmark::kMillisecond);
#endif
} // namespace
