#include <benchmark/benchmark.h>

#include "engine/HatDsp.h"

#include <algorithm>
#include <ctime>
#include <vector>

// Layer A cost at 48 kHz in 512-frame stereo blocks, driven as the processor drives it (setParams every block).
namespace
{
// CPU time of this thread, so that the worst block is not inflated by the scheduler handing the core away.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

HatDsp::Params heaviest()
{
    HatDsp::Params p;
    p.stereoWidth = 0.8f;
    p.xmod = 0.5f;
    p.noiseRing = 0.7f;
    p.lowBand = 0.5f;
    p.holdLevel = 0.5f;
    p.toneReso = 0.6f;
    return p;
}

// One whole hit per iteration, from the note to the end of its tail.
void renderWholeHits (benchmark::State& state, const HatDsp::Params& p)
{
    HatDsp voice;
    voice.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    int64_t blocks = 0;

    for (auto _ : state)
    {
        voice.setParams (p);
        voice.noteOn (1.0f);
        do
        {
            buffer.clear();
            voice.setParams (p);
            voice.process (buffer, nullptr);
            ++blocks;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        } while (voice.isActive());
    }

    const double audioSeconds = (double) blocks * blockSize / sampleRate;
    state.counters["blocks_per_hit"] = benchmark::Counter ((double) blocks / (double) state.iterations());
    state.counters["time_per_block"] = benchmark::Counter ((double) blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void BM_HatDspWholeHitDefault (benchmark::State& state) { renderWholeHits (state, HatDsp::Params()); }
void BM_HatDspWholeHitHeaviest (benchmark::State& state) { renderWholeHits (state, heaviest()); }

// A block in which setParams reruns every make-up sum, as after a preset change: two presets that differ in
// every key are applied in turn. Lowest pitch (not a whole number of octaves), so every harmonic sum runs to
// its full length. Variant 0 uses the extended metal make-up (tracking, cross-modulation: the product sums and
// the tracked table); variant 1 the plain one (the six-oscillator make-up besides the bank sums).
void BM_HatDspPresetChangeBlock (benchmark::State& state)
{
    const int frames = (int) state.range (0);
    const bool extended = state.range (1) == 0;
    HatDsp::Params a = heaviest();
    a.metalBank = 0;
    a.filterTrack = extended ? 0.5f : 0.0f;
    a.xmod = extended ? 0.5f : 0.0f;
    a.tuneSt = -11.5f;
    a.pitchSt = -48.0f;
    a.metallicSpread = 0.0f;
    a.noiseColor = 0.2f;
    a.lowBandHz = 400.0f;
    a.noiseRingHz = 3000.0f;
    a.holdTimeMs = 6000.0f;
    HatDsp::Params b = a;
    b.tuneSt = -10.5f;
    b.metallicSpread = 0.1f;
    b.noiseColor = 0.3f;
    b.lowBandHz = 500.0f;
    b.noiseRingHz = 3500.0f;
    b.toneReso = 0.7f;

    HatDsp voice;
    voice.prepare (sampleRate, blockSize);
    voice.setParams (a);
    voice.noteOn (1.0f);
    juce::AudioBuffer<float> buffer (2, frames);
    bool flip = false;
    std::vector<double> times;
    times.reserve (1 << 20);

    for (auto _ : state)
    {
        const double start = threadSeconds();
        voice.setParams (flip ? a : b);
        buffer.clear();
        voice.process (buffer, nullptr);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (times.size() < times.capacity())
            times.push_back (threadSeconds() - start);
        flip = ! flip;
        if (! voice.isActive())
            voice.noteOn (1.0f);
    }

    // The first call touches the cache memory for the first time; it is reported on its own.
    state.counters["first_ms"] = benchmark::Counter (times.empty() ? 0.0 : times.front() * 1000.0);
    std::sort (times.begin(), times.end());
    auto percentile = [&] (double q) { return times.empty() ? 0.0 : times[(size_t) (q * (double) (times.size() - 1))] * 1000.0; };
    state.counters["p50_ms"] = benchmark::Counter (percentile (0.5));
    state.counters["p99_ms"] = benchmark::Counter (percentile (0.99));
    state.counters["worst_ms"] = benchmark::Counter (percentile (1.0));
    state.counters["block_ms_budget"] = benchmark::Counter (frames / sampleRate * 1000.0);
}
} // namespace

BENCHMARK (BM_HatDspWholeHitDefault)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HatDspWholeHitHeaviest)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HatDspPresetChangeBlock)
    ->ArgNames ({ "frames", "plain" })
    ->Args ({ 64, 0 })
    ->Args ({ 64, 1 })
    ->Args ({ 512, 0 })
    ->Unit (benchmark::kMicrosecond);
