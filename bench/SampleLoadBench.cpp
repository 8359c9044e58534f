// Sample files whose headers are hostile to the loader's walk: how long one takes to end in its outcome, and
// how long the instrument waits for it when it is closed in the middle of the load. And the ten seconds the
// loader keeps, as FLAC, Ogg Vorbis and MP3 files from outside.
#include <benchmark/benchmark.h>
#include "engine/SampleLoader.h"
#include "plugin/PluginProcessor.h"
#include "tests/engine/AudioFileBytes.h"
#include "tests/engine/CompressedTestFiles.h"
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

juce::File benchFile (const char* name, const char* extension)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, extension);
}

juce::File written (const juce::File& file, const audiobytes::Bytes& bytes)
{
    return file.replaceWithData (bytes.out.data(), bytes.out.size()) ? file : juce::File();
}

// A valid 16-bit mono WAV of 4800 frames followed by `lists` "LIST" chunks of type "INFO", each holding
// `entries` empty sub-chunks: 512 x 4095 makes 16.8 MB that the header walk must visit entry by entry.
juce::File writeListBomb (int lists, int entries)
{
    return written (benchFile ("plinq-list-bomb", ".wav"), audiobytes::listBomb (lists, entries, 4800));
}

// A valid 16-bit mono WAV whose 4800 frames come after `count` empty "JUNK" chunks: 300,000 make 2.4 MB,
// 16,000,000 make 128 MB of chunks that the walks visit one by one.
juce::File writeEmptyChunks (int count)
{
    audiobytes::Bytes chunks, pcm;
    chunks.chunk ("fmt ", audiobytes::fmt (1, 16));
    chunks.out.reserve (chunks.out.size() + 8 * (size_t) count + 9608);
    for (int i = 0; i < count; ++i)
        chunks.id ("JUNK").le32 (0);
    for (int i = 0; i < 4800; ++i)
        pcm.le16 ((int) (8000.0 * std::sin (0.05 * i)));
    return written (benchFile ("plinq-empty-chunks", ".wav"), audiobytes::wave (chunks.chunk ("data", pcm)));
}

// A file from outside through a decode worker, from the request to the outcome: the walk in this process, the
// walk again in the worker, the decode. The label says what came of it. The file goes afterwards.
void loadFromOutside (benchmark::State& state, const juce::File& file)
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

// The argument is the number of "LIST" chunks: 512 make 16.8 MB, 4100 make 134 MB; both load.
void BM_SampleLoadListBomb (benchmark::State& state)
{
    loadFromOutside (state, writeListBomb ((int) state.range (0), 4095));
}
BENCHMARK (BM_SampleLoadListBomb)->Arg (512)->Arg (4100)->Unit (benchmark::kMillisecond)->Iterations (3);

// The argument is the number of empty chunks.
void BM_SampleLoadEmptyChunks (benchmark::State& state)
{
    loadFromOutside (state, writeEmptyChunks ((int) state.range (0)));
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
    return benchFile ("plinq-bench", extension);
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
    const auto file = compressedFile (".mp3");
    compressedfiles::Encoding mp3 { AV_CODEC_ID_MP3, "mp3", compressedFrames, compressedRate };
    juce::String problem;
    return compressedfiles::encodeWithFfmpeg (file, mp3, compressedSignal, problem) ? file : juce::File();
}
#endif

void BM_SampleLoadTenSecondFlac (benchmark::State& state)
{
    juce::FlacAudioFormat flac;
    loadFromOutside (state, writeCompressed (flac, ".flac", 16, 5));
}
BENCHMARK (BM_SampleLoadTenSecondFlac)->Unit (benchmark::kMillisecond);

void BM_SampleLoadTenSecondOgg (benchmark::State& state)
{
    juce::OggVorbisAudioFormat ogg;
    loadFromOutside (state, writeCompressed (ogg, ".ogg", 16, 5));
}
BENCHMARK (BM_SampleLoadTenSecondOgg)->Unit (benchmark::kMillisecond);

#if PLINQ_HAVE_FFMPEG
void BM_SampleLoadTenSecondMp3 (benchmark::State& state)
{
    loadFromOutside (state, writeMp3());
}
BENCHMARK (BM_SampleLoadTenSecondMp3)->Unit (benchmark::kMillisecond);
#endif
} // namespace
