// Cost of the strip stages Heat (each mode) and Space (each type), per 512-frame stereo block at 48 kHz, with
// the multiple of real time; Space also reports its delay memory. Sculpt with all five bands is
// peerSculpt5Bands (PeerStagesBench.cpp).
#include <benchmark/benchmark.h>
#include "fx/SaturationDsp.h"
#include "fx/SpaceVerb.h"

#include <memory>
#include <random>

using namespace orlam::fx;

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 512;

// A decaying noise burst every quarter second, like a run of hits, so that the level detectors and tails move.
juce::AudioBuffer<float> hitsSignal()
{
    juce::AudioBuffer<float> b (2, (int) benchRate);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int n = 0; n < b.getNumSamples(); ++n)
    {
        const float env = 0.8f * std::exp (-(float) (n % 12000) / 1500.0f);
        b.setSample (0, n, env * d (rng));
        b.setSample (1, n, env * d (rng));
    }
    return b;
}

template <typename Stage>
void runBlocks (benchmark::State& state, Stage& stage, const MiniStripParams& params)
{
    const auto source = hitsSignal();
    juce::AudioBuffer<float> block (2, blockSize);
    int pos = 0;
    for (auto _ : state)
    {
        if (pos + blockSize > source.getNumSamples())
            pos = 0;
        block.copyFrom (0, 0, source, 0, pos, blockSize);
        block.copyFrom (1, 0, source, 1, pos, blockSize);
        pos += blockSize;
        stage.process (block, params);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    // Audio seconds processed per CPU second: the multiple of real time.
    state.counters["xRealTime"] = benchmark::Counter (blockSize / benchRate, benchmark::Counter::kIsIterationInvariantRate);
}

void heatMode (benchmark::State& state)
{
    SaturationDsp heat;
    heat.prepare (benchRate, blockSize, 2);
    MiniStripParams p;
    p.heatOn = true;
    p.heatMode = (int) state.range (0);
    p.heatDrive = 0.7f;
    p.heatMix = 1.0f;
    runBlocks (state, heat, p);
}

void spaceType (benchmark::State& state)
{
    auto space = std::make_unique<SpaceVerb>();
    space->prepare (benchRate, blockSize, 2);
    MiniStripParams p;
    p.spaceOn = true;
    p.spaceType = (int) state.range (0);
    p.spaceMix = 0.4f;
    p.spacePreDelay = 7;
    p.spaceLowCutHz = state.range (1) != 0 ? 150.0f : 0.0f;
    runBlocks (state, *space, p);
    state.counters["memoryKiB"] = (double) space->memoryBytes() / 1024.0;
}
} // namespace

BENCHMARK (heatMode)->DenseRange (0, 8)->ArgName ("mode");
BENCHMARK (spaceType)->ArgsProduct ({ { 0, 1, 2 }, { 0 } })->Args ({ 2, 1 })->ArgNames ({ "type", "lowCut" });
