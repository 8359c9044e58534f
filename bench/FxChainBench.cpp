/*
 * Times the output guard, the grit stage and the motion stage on their own, then the whole effects
 * chain, on 512-frame stereo blocks of noise at 48 kHz. Each benchmark prepares its stage once
 * outside the timing loop and processes one block per iteration. The guard, motion and chain runs
 * refill the buffer from an untouched source first, so that copy is part of their measured time.
 * All of them finish by turning the iteration count into a multiple of real time.
 */
#include <benchmark/benchmark.h>
#include "fx/FxChain.h"
#include "fx/GritStage.h"
#include "fx/MotionStage.h"
#include "fx/OutputGuard.h"
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> noise (float amplitude)
{
    // The fixed seed yields the same noise on each run, so timings of two builds compare like with
    // like.
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    juce::AudioBuffer<float> b (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, d (rng));
    return b;
}

// Time per 512-frame stereo block is the benchmark's own time; this adds the multiple of real time.
void countRealTime (benchmark::State& state)
{
    // A rate counter is divided by the measured time. 1000 iterations are 1000 * 512 / 48000 =
    // 10.67 s of audio; done in 0.1 s they show as about 107.
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
}

tovra::fx::GritParams gritAllOn()
{
    tovra::fx::GritParams g;
    g.gritOn = g.gritFoldOn = g.gritCrushOn = g.gritRateOn = true;
    g.gritFold = 0.6f;
    g.gritBits = 8.0f;
    g.gritRateHz = 8000.0f;
    g.gritMix = 1.0f;
    return g;
}

tovra::fx::MotionParams motion (int mode)
{
    tovra::fx::MotionParams m;
    m.motionOn = true;
    m.motionMode = mode;
    m.motionDepth = 0.6f;
    m.motionFeedback = 0.95f;
    m.motionMix = 0.7f;
    m.motionBaseHz = 220.0f;
    return m;
}

void BM_OutputGuard (benchmark::State& state)
{
    koband::OutputGuard guard;
    guard.prepare (rate);
    // Noise of amplitude 2 goes well beyond full scale, so the guard has peaks to deal with in
    // both modes.
    const auto source = noise (2.0f);
    auto buffer = source;
    const koband::OutputGuardParams params { true, (int) state.range (0) };
    for (auto _ : state)
    {
        // The guard works in place. Without this refill the next iteration would get a block that
        // had already been through it.
        buffer.makeCopyOf (source, true);
        guard.process (buffer, params);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    countRealTime (state);
    state.SetLabel (params.mode == 0 ? "Clip" : "Limit");
}
BENCHMARK (BM_OutputGuard)->Arg (0)->Arg (1);

void BM_Grit (benchmark::State& state)
{
    tovra::fx::GritStage grit;
    grit.prepare (rate);
    auto buffer = noise (0.5f);
    const auto params = gritAllOn();
    for (auto _ : state)
    {
        grit.processBlock (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize, params);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    countRealTime (state);
}
BENCHMARK (BM_Grit);

void BM_Motion (benchmark::State& state)
{
    tovra::fx::MotionStage stage;
    stage.prepare (rate, blockSize);
    const auto source = noise (0.5f);
    auto buffer = source;
    const auto params = motion ((int) state.range (0));
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        stage.process (buffer, params);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    countRealTime (state);
    // Indexed by the benchmark's argument, so a further Arg needs a name here too, or the lookup
    // runs past the end.
    const char* names[] = { "Jet", "Phase", "Ensemble" };
    state.SetLabel (names[state.range (0)]);
}
BENCHMARK (BM_Motion)->Arg (0)->Arg (1)->Arg (2);

// The whole chain with Vary Tone, Grit, the low cut and Motion: one voice plays and two tails ring.
void BM_FxChainExtras (benchmark::State& state)
{
    koband::FxChain chain;
    chain.prepare (rate, blockSize, 2);
    orlam::fx::MiniStripParams strip;
    strip.heatOn = strip.sculptOn = strip.sweepOn = strip.pressOn = strip.relayOn = strip.spaceOn = true;
    koband::FxExtraParams extra;
    extra.grit = gritAllOn();
    extra.motion = motion ((int) state.range (0));
    extra.varyTone = 0.5f;
    extra.spaceLowCutHz = 100.0f;

    const auto source = noise (0.5f);
    auto buffer = source;
    // Three hits, each followed by one block, run before timing starts, so the first timed block
    // already has earlier hits behind it.
    for (int hit = 0; hit < 3; ++hit)
    {
        chain.noteHit (220.0f);
        buffer.makeCopyOf (source, true);
        chain.process (buffer, strip, extra);
    }

    // A new hit every 8 blocks (85 ms) keeps two earlier tails ringing.
    int block = 0;
    int ringing = 0;
    for (auto _ : state)
    {
        // The increment comes first, so the first timed hit falls on the eighth block, not on the
        // first.
        if (++block % 8 == 0)
            chain.noteHit (220.0f);
        buffer.makeCopyOf (source, true);
        chain.process (buffer, strip, extra);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // Adds 0 to 3 per block. Divided by the iterations it gives the average number of ringing
        // voices, which shows whether the load described above was really reached.
        ringing += (chain.getMotionVoice (0).ringing ? 1 : 0) + (chain.getMotionVoice (1).ringing ? 1 : 0)
                 + (chain.getMotionVoice (2).ringing ? 1 : 0);
    }
    countRealTime (state);
    state.counters["ringingVoices"] = benchmark::Counter ((double) ringing / (double) state.iterations());
    // The chain's own figure plus the size of the object itself.
    state.counters["memoryBytes"] = (double) (chain.memoryBytes() + sizeof (koband::FxChain));
}
BENCHMARK (BM_FxChainExtras)->Arg (0)->Arg (1)->Arg (2);
} // namespace
