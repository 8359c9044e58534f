#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <random>
#include "fx/FilterDsp.h"
#include "fx/DynamicsDsp.h"
#include "fx/DelayDsp.h"

// Cost of the Sweep, Press and Relay stages per 512-frame stereo block at 48 kHz. "xRealTime" is how many
// times faster than real time the stage runs (audio seconds per second of processing).
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> b (2, blockSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

template <typename Stage>
void runStage (benchmark::State& state, Stage& stage, const orlam::fx::MiniStripParams& params)
{
    const auto source = noiseBlock();
    juce::AudioBuffer<float> work (2, blockSize);
    // Settle ramps and crossfades first so the steady cost is measured.
    for (int i = 0; i < 100; ++i)
    {
        work.makeCopyOf (source, true);
        stage.process (work, params);
    }
    for (auto _ : state)
    {
        work.makeCopyOf (source, true);
        stage.process (work, params);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

void sweepMode (benchmark::State& state)
{
    orlam::fx::FilterDsp stage;
    stage.prepare (rate, blockSize, 2);
    orlam::fx::MiniStripParams p;
    p.sweepOn = true;
    p.sweepMode = (int) state.range (0);
    p.sweepKnob = -0.4f;
    p.sweepReso = 0.6f;
    p.sweepDrive = 0.4f;
    runStage (state, stage, p);
}

// The costliest moment of the stage: a mode change, with two topologies running while they crossfade.
void sweepCrossfade (benchmark::State& state)
{
    orlam::fx::FilterDsp stage;
    stage.prepare (rate, blockSize, 2);
    orlam::fx::MiniStripParams p;
    p.sweepOn = true;
    p.sweepKnob = -0.4f;
    p.sweepReso = 0.6f;
    p.sweepDrive = 0.4f;
    auto work = noiseBlock();
    int mode = 0;
    for (auto _ : state)
    {
        // A 20 ms crossfade spans two blocks; switch every second block between Ladder and MS-20.
        mode = (mode + 1) % 4;
        p.sweepMode = mode < 2 ? 2 : 4;
        stage.process (work, p);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

void pressMode (benchmark::State& state)
{
    orlam::fx::DynamicsDsp stage;
    stage.prepare (rate, blockSize, 2);
    orlam::fx::MiniStripParams p;
    p.pressOn = true;
    p.pressMode = (int) state.range (0);
    p.pressAmount = 0.7f;
    p.pressMix = 0.8f;
    runStage (state, stage, p);
}

void relay (benchmark::State& state)
{
    orlam::fx::DelayDsp stage;
    stage.prepare (rate, blockSize, 2);
    orlam::fx::MiniStripParams p;
    p.relayOn = true;
    p.relayTimeMs = 180.0f;
    p.relayFeedback = 0.6f;
    p.relayMix = 0.4f;
    p.relayOffset = 20.0f;
    p.relayPingPong = state.range (0) != 0;
    runStage (state, stage, p);
}
} // namespace

// Modes 0..6: Clean, DJ, Ladder, SVF, MS-20, SEM, Comb.
BENCHMARK (sweepMode)->DenseRange (0, 6)->ArgName ("mode");
BENCHMARK (sweepCrossfade);
// Modes 0..3: Drum, Glue, Vocal, Multi.
BENCHMARK (pressMode)->DenseRange (0, 3)->ArgName ("mode");
BENCHMARK (relay)->Arg (0)->Arg (1)->ArgName ("pingPong");
