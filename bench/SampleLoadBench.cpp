// Sample files whose headers are hostile to the loader's walk: how long one takes to end in its outcome, and
// how long the instrument waits for it when it is closed in the middle of the load.
#include <benchmark/benchmark.h>
#include "engine/SampleLoader.h"
#include "plugin/PluginProcessor.h"
#include <chrono>
#include <thread>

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
} // namespace
