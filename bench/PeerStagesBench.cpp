// Plinq's side of the comparison with the LV2 plug-ins a Linux user would reach for (bench/peers.sh): six
// stages, each at the settings its peer is given, fed the input of bench/PeerSignal.h. The time per iteration
// is CPU time per 512-frame stereo block at 48 kHz. The names are what the script reads; keep them. The file
// stands alone (besides PeerSignal.h) because the script also builds it into an older checkout.
#include <benchmark/benchmark.h>
#include "PeerSignal.h"
#include "fx/DelayDsp.h"
#include "fx/EqDsp.h"
#include "fx/FilterDsp.h"
#include "fx/MotionStage.h"
#include "fx/SpaceVerb.h"

#include <memory>

namespace
{
using orlam::fx::MiniStripParams;

template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto source = peersignal::make();
    juce::AudioBuffer<float> block (2, peersignal::blockSize);
    int pos = 0;
    auto next = [&]
    {
        const int start = peersignal::nextBlockStart (pos);
        block.copyFrom (0, 0, source.left.data() + start, peersignal::blockSize);
        block.copyFrom (1, 0, source.right.data() + start, peersignal::blockSize);
        process (block);
    };
    // Ramps and crossfades settle first, as in the peers' warm-up.
    for (int i = 0; i < 200; ++i)
        next();
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["xRealTime"] = benchmark::Counter (peersignal::blockSize / peersignal::rate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Stage>
void runStage (benchmark::State& state, Stage& stage, const MiniStripParams& params)
{
    stage.prepare (peersignal::rate, peersignal::blockSize, 2);
    runBlocks (state, [&] (juce::AudioBuffer<float>& b) { stage.process (b, params); });
}

// Clean at knob -0.4: low-pass at 1262 Hz, Q 2.68 (resonance 0.6), 24 dB/octave past a tenth of the travel.
void peerSweepCleanLp (benchmark::State& state)
{
    orlam::fx::FilterDsp stage;
    MiniStripParams p;
    p.sweepOn = true;
    p.sweepMode = 0;
    p.sweepKnob = -0.4f;
    p.sweepReso = 0.6f;
    runStage (state, stage, p);
}

void peerSculpt5Bands (benchmark::State& state)
{
    orlam::fx::EqDsp stage;
    MiniStripParams p;
    p.sculptOn = true;
    p.sculptHpHz = 80.0f;
    p.sculptLowDb = 3.0f;
    p.sculptMidDb = -4.0f;
    p.sculptMidHz = 2500.0f;
    p.sculptMidQ = 1.5f;
    p.sculptHighDb = 5.0f;
    p.sculptLpHz = 15000.0f;
    runStage (state, stage, p);
}

void peerRelay375 (benchmark::State& state)
{
    orlam::fx::DelayDsp stage;
    MiniStripParams p;
    p.relayOn = true;
    p.relayTimeMs = 375.0f;
    p.relayFeedback = 0.5f;
    p.relayMix = 0.3f;
    runStage (state, stage, p);
}

void peerSpacePlate (benchmark::State& state)
{
    auto stage = std::make_unique<orlam::fx::SpaceVerb>();
    MiniStripParams p;
    p.spaceOn = true;
    p.spaceType = 0;
    p.spaceMix = 0.4f;
    runStage (state, *stage, p);
}

// Motion follows a hit at 220 Hz: Jet's comb and Phase's sweep sit around 440 Hz.
void motionMode (benchmark::State& state, int mode)
{
    tovra::fx::MotionStage stage;
    stage.prepare (peersignal::rate, peersignal::blockSize);
    tovra::fx::MotionParams p;
    p.motionOn = true;
    p.motionMode = mode;
    p.motionRateHz = 0.5f;
    p.motionDepth = 0.6f;
    p.motionFeedback = 0.5f;
    p.motionMix = 0.5f;
    p.motionBaseHz = 220.0f;
    runBlocks (state, [&] (juce::AudioBuffer<float>& b) { stage.process (b, p); });
}

void peerMotionJet (benchmark::State& state) { motionMode (state, 0); }
void peerMotionPhase (benchmark::State& state) { motionMode (state, 1); }
} // namespace

BENCHMARK (peerSweepCleanLp);
BENCHMARK (peerMotionJet);
BENCHMARK (peerMotionPhase);
BENCHMARK (peerSpacePlate);
BENCHMARK (peerRelay375);
BENCHMARK (peerSculpt5Bands);
