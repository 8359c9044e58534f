#include <benchmark/benchmark.h>
#include "engine/SampleLoader.h"
#include "engine/SampleVoice.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

koband::SampleData::Ptr tenSecondNoise()
{
    koband::SampleData::Ptr s (new koband::SampleData());
    s->sampleRate = 44100.0;
    s->buffer.setSize (1, 441000);
    juce::Random random (1);
    for (int i = 0; i < s->buffer.getNumSamples(); ++i)
        s->buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
    return s;
}

// Layer B for one 512-frame block, tuned, both filters on, punch and envelope running; restarted whenever it
// reaches the end so every block renders.
void BM_SampleVoiceBlock (benchmark::State& state)
{
    const auto sample = tenSecondNoise();
    koband::SampleVoice voice;
    voice.sample = sample.get();
    voice.hostRate = rate;
    voice.params.tuneSt = 3.7f;
    voice.params.highPassHz = 120.0f;
    voice.params.lowPassHz = 9000.0f;
    voice.params.punch = 0.6f;
    voice.params.sustain = 0.4f;
    voice.updateFilters();
    voice.noteOn (1.0f);

    const int length = sample->buffer.getNumSamples();
    const float* data = sample->buffer.getReadPointer (0);
    float out[blockSize];
    for (auto _ : state)
    {
        const double playableMs = ((double) length - voice.startPosition) / voice.rate / voice.hostRate * 1000.0;
        const auto envelope = voice.envelopeShape().curve (playableMs);
        const double msPerSample = 1000.0 / voice.hostRate;
        for (int j = 0; j < blockSize; ++j)
        {
            if (voice.position >= (double) (length - 1))
                voice.noteOn (1.0f);
            out[j] = voice.nextSample (data, length, envelope, msPerSample);
        }
        benchmark::DoNotOptimize (out);
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SampleVoiceBlock);

// A WAV of noise in the temporary folder: 44.1 kHz, 24-bit.
juce::File writeNoiseWav (int channels, int frames)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plinq-bench", ".wav");
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, (unsigned int) channels, 24, {}, 0));
    stream.release();
    juce::AudioBuffer<float> buffer (channels, frames);
    juce::Random random (2);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

// Decoding the longest sample the loader keeps: ten seconds of 44.1 kHz stereo 24-bit WAV, mixed to mono, in a
// worker of the decode server.
void BM_SampleLoadTenSecondWav (benchmark::State& state)
{
    const auto file = writeNoiseWav (2, 441000);
    for (auto _ : state)
    {
        auto result = koband::SampleLoader::load (file);
        benchmark::DoNotOptimize (result.sample.get());
    }
    file.deleteFile();
}
BENCHMARK (BM_SampleLoadTenSecondWav)->Unit (benchmark::kMillisecond);

// The same ten seconds decoded in place, as the embedded factory samples are: the difference to the above is
// what the decode worker costs on a long file (the fork and the frames through the pipe).
void BM_SampleLoadTenSecondWavInPlace (benchmark::State& state)
{
    const auto file = writeNoiseWav (2, 441000);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    for (auto _ : state)
    {
        auto result = koband::SampleLoader::loadTrusted (bytes.getData(), bytes.getSize(), juce::File ("/bench/ten.wav"));
        benchmark::DoNotOptimize (result.sample.get());
    }
}
BENCHMARK (BM_SampleLoadTenSecondWavInPlace)->Unit (benchmark::kMillisecond);

// A short sample from outside: nearly all of it is the fork of a decode worker and its way back.
void BM_SampleLoadShortWavInChild (benchmark::State& state)
{
    const auto file = writeNoiseWav (1, 4410);
    for (auto _ : state)
    {
        auto result = koband::SampleLoader::load (file);
        benchmark::DoNotOptimize (result.sample.get());
    }
    file.deleteFile();
}
BENCHMARK (BM_SampleLoadShortWavInChild)->Unit (benchmark::kMillisecond);
} // namespace
