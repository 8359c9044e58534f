// Whole-processor cost: hits rendered through both layers, the strip, Grit, Motion and the guard, in
// 512-frame stereo blocks at 48 kHz. Reported as time per block and as a multiple of real time.
#include <benchmark/benchmark.h>
#include "bench/BenchSettings.h"
#include <malloc.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using benchsettings::everyStageOn;
using benchsettings::makeSample;
using benchsettings::typicalFactorySetting;

void renderHits (benchmark::State& state, void (*setup) (KobandAudioProcessor&), bool withSample)
{
    KobandAudioProcessor p;
    setup (p);
    if (withSample)
        p.publishSample (makeSample(), "/bench/noise.wav", { "noise.wav", {}, false });
    p.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer hit, none;
    hit.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);

    int block = 0;
    for (auto _ : state)
    {
        // A new hit every 200 ms, so Motion keeps earlier voices ringing out.
        p.processBlock (buffer, (block++ % 19) == 0 ? hit : none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
}
} // namespace

static void ProcessorEveryStageOn (benchmark::State& state) { renderHits (state, everyStageOn, true); }
static void ProcessorTypicalSetting (benchmark::State& state) { renderHits (state, typicalFactorySetting, false); }
static void ProcessorDefault (benchmark::State& state) { renderHits (state, [] (KobandAudioProcessor&) {}, false); }
BENCHMARK (ProcessorEveryStageOn);
BENCHMARK (ProcessorTypicalSetting);
BENCHMARK (ProcessorDefault);

// Memory of one processor after preparation at 48 kHz, from the heap's growth while it is built.
static void ProcessorMemory (benchmark::State& state)
{
    double bytes = 0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto p = std::make_unique<KobandAudioProcessor>();
        p->prepareToPlay (rate, blockSize);
        bytes = (double) (mallinfo2().uordblks - before);
        benchmark::DoNotOptimize (p.get());
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK (ProcessorMemory)->Iterations (3);

// Memory of one effect chain after preparation at 48 kHz (stereo), from the heap's growth.
static void FxChainMemory (benchmark::State& state)
{
    double bytes = 0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto chain = std::make_unique<koband::FxChain>();
        chain->prepare (rate, blockSize, 2);
        bytes = (double) (mallinfo2().uordblks - before);
        benchmark::DoNotOptimize (chain.get());
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK (FxChainMemory)->Iterations (3);
