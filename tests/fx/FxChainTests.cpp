/*
 * Runs generated blocks through an FxChain and checks both the samples, which are processed in
 * place, and the state the chain reports afterwards. A hit is announced with noteHit and taken up
 * by the next process call, so the tests keep that order. Reports and outputs are compared with
 * formulas, with a second chain fed alongside, or with a reference generator started from the same
 * seed. The last three tests build their own chains, to cover use before prepare, several sample
 * rates with an output guard behind the chain, and processing without heap traffic.
 */
#include "support/Seed.h"
#include <gtest/gtest.h>
#include "fx/FxChain.h"
#include "fx/OutputGuard.h"
#include "dsp/Random48.h"
#include "support/AllocationGuard.h"
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <vector>

using koband::FxChain;
using koband::FxExtraParams;
using orlam::fx::MiniStripParams;

namespace
{
using testsupport::seedFromEnvironment;

// JUCE leaves the samples of a newly sized buffer uninitialised, so the fill is needed even for
// the default value of 0. Those silent blocks are what the tests use to let tails ring out.
juce::AudioBuffer<float> constantBlock (int n, float value = 0.0f, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, n);
    return b;
}

// The same seed gives the same block again, which the exact comparisons rely on. One generator
// runs through channel 0 and then on through channel 1, so the two channels carry different noise.
juce::AudioBuffer<float> noiseBlock (int n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    juce::AudioBuffer<float> b (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, d (rng));
    return b;
}

// Compares bit-exact values with no tolerance, and a NaN on either side counts as a difference.
// The length comes from a and two channels are read, so b must be stereo and at least as long.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}

FxExtraParams motionOn (int mode, float feedback, float mix = 1.0f)
{
    FxExtraParams x;
    x.motion.motionOn = true;
    x.motion.motionMode = mode;
    x.motion.motionFeedback = feedback;
    x.motion.motionMix = mix;
    x.motion.motionDepth = 0.3f;
    return x;
}

// The draw the chain makes: the shared 48-bit generator, kept strictly below 1.
float draw (koband::Random48& r) { return std::min (r.next(), 0.99999988f); }

// GoogleTest builds a new fixture for each test, so hit count, voices and random draws start
// afresh. The chain is prepared for 512 samples, yet several tests pass longer blocks on purpose.
struct ChainTest : ::testing::Test
{
    void SetUp() override { chain.prepare (48000.0, 512, 2); }

    void run (juce::AudioBuffer<float>& b, const FxExtraParams& x) { chain.process (b, strip, x); }
    // Discards the output: this overload is for moving the chain's state on by n samples. Use the
    // buffer overload when the samples themselves are checked.
    void run (int n, const FxExtraParams& x, float value = 0.0f)
    {
        auto b = constantBlock (n, value);
        chain.process (b, strip, x);
    }

    FxChain chain;
    MiniStripParams strip;
};
} // namespace

TEST_F (ChainTest, HitBookkeeping)
{
    const FxExtraParams plain;
    EXPECT_EQ (chain.getHitCount(), 0);
    chain.noteHit (220.0f);
    EXPECT_EQ (chain.getHitCount(), 1);
    EXPECT_TRUE (chain.isHitPending());
    run (100, plain);
    EXPECT_FALSE (chain.isHitPending()) << "the plain path consumes the hit";
    EXPECT_EQ (chain.getSamplesSinceHit(), 100);
    run (28, plain);
    EXPECT_EQ (chain.getSamplesSinceHit(), 128);

    // With the hit from above, these two would make 3 without the cap. The sample count goes from
    // 128 back to 0 as soon as noteHit is called, before any block is processed.
    chain.noteHit (300.0f);
    chain.noteHit (300.0f);
    EXPECT_EQ (chain.getHitCount(), 2) << "saturates at 2";
    EXPECT_EQ (chain.getSamplesSinceHit(), 0);

    // A block of no samples still takes the hit, on either path.
    FxExtraParams vary;
    vary.varyTone = 0.5f;
    run (0, vary);
    EXPECT_FALSE (chain.isHitPending());
    chain.noteHit (300.0f);
    run (0, plain);
    EXPECT_FALSE (chain.isHitPending());

    // Leaves a hit pending so that reset has both a count and a pending flag to clear.
    chain.noteHit (300.0f);
    chain.reset();
    EXPECT_EQ (chain.getHitCount(), 0);
    EXPECT_FALSE (chain.isHitPending());
    EXPECT_EQ (chain.getSamplesSinceHit(), 0);
}

TEST_F (ChainTest, StripIsSplitOnlyWhileAnExtraIsInUse)
{
    struct Case
    {
        const char* name;
        FxExtraParams extra;
        int channels, calls;
    };
    // Each set switches on a single extra, with tiny amounts for vary tone and low cut, so any one
    // of them alone must turn the single strip call into three. The mono case reuses grit to show
    // that one channel keeps the single call.
    FxExtraParams none, grit, motion, vary, lowCut;
    grit.grit.gritOn = true;
    motion.motion.motionOn = true;
    vary.varyTone = 0.01f;
    lowCut.spaceLowCutHz = 20.0f;
    const Case cases[] = { { "nothing", none, 2, 1 },   { "grit", grit, 2, 3 },       { "motion", motion, 2, 3 },
                           { "vary tone", vary, 2, 3 }, { "low cut", lowCut, 2, 3 }, { "mono", grit, 1, 1 } };
    strip.heatOn = strip.spaceOn = true;
    for (const auto& c : cases)
    {
        auto b = constantBlock (64, 0.1f, c.channels);
        chain.process (b, strip, c.extra);
        EXPECT_EQ (chain.getStripCallsLastBlock(), c.calls) << c.name;
    }
}

TEST_F (ChainTest, VaryToneDrawsFromTheSecondHitAndRepeatsAfterReset)
{
    FxExtraParams x;
    x.varyTone = 0.7f;
    // A draw of 0.5 is neutral: tilt and drift become 0 dB and all three values 1. With varyTone
    // 0.7, u0 = 0.75 gives a tilt of 1.05 dB, shared as a low target of about 0.941 and a high
    // target of about 1.062. u1 = 0.75 gives 6.3 dB per second, turned into a gain factor per
    // sample.
    auto expectTargets = [&] (float u0, float u1, const char* what)
    {
        const float tilt = (2.0f * u0 - 1.0f) * 3.0f * x.varyTone;
        const float drift = (2.0f * u1 - 1.0f) * 18.0f * x.varyTone;
        const auto s = chain.getVaryToneState();
        EXPECT_FLOAT_EQ (s.lowTarget, std::pow (10.0f, -tilt / 40.0f)) << what;
        EXPECT_FLOAT_EQ (s.highTarget, std::pow (10.0f, tilt / 40.0f)) << what;
        EXPECT_FLOAT_EQ (s.driftStep, std::pow (10.0f, drift / 48000.0f / 20.0f)) << what;
    };

    // The second round expects the same draws from a newly seeded reference, so it passes only if
    // reset rewinds the chain's generator and its hit count as well.
    for (int round = 0; round < 2; ++round)
    {
        koband::Random48 reference (0x70E5EED5);
        chain.noteHit (200.0f);
        auto first = noiseBlock (256, 1);
        const auto input = first;
        run (first, x);
        EXPECT_TRUE (sameSamples (first, input)) << "the first hit is not varied";
        expectTargets (0.5f, 0.5f, "first hit");

        for (int hit = 2; hit <= 4; ++hit)
        {
            chain.noteHit (200.0f);
            run (256, x, 0.2f);
            // The declarators are evaluated left to right, so u0 is drawn first, matching the
            // chain's order of tilt before drift. The reference lives across the loop: hits 2, 3
            // and 4 take the first, second and third pair.
            const float u0 = draw (reference), u1 = draw (reference);
            expectTargets (u0, u1, "later hit");
        }
        chain.reset();
    }

    // Hits handed over on the plain path draw nothing: the next varied hit takes the first pair.
    chain.noteHit (200.0f);
    // Plain hits still raise the hit count. That is why the third hit is varied at all instead of
    // being treated as an unvaried first hit.
    run (64, FxExtraParams());
    chain.noteHit (200.0f);
    run (64, FxExtraParams());
    chain.noteHit (200.0f);
    run (64, x);
    koband::Random48 reference (0x70E5EED5);
    const float u0 = draw (reference), u1 = draw (reference);
    expectTargets (u0, u1, "after plain hits");

    // Switching it off returns to neutral.
    run (64, FxExtraParams());
    const auto s = chain.getVaryToneState();
    EXPECT_FALSE (s.active);
    EXPECT_EQ (s.lowTarget, 1.0f);
    EXPECT_EQ (s.driftStep, 1.0f);
}

TEST_F (ChainTest, VaryToneTiltsLowsAgainstHighs)
{
    // DC passes the 1200 Hz split as all low, the Nyquist tone as all high: their ratio is the tilt.
    FxExtraParams x;
    x.varyTone = 1.0f;
    // Each tone needs its own chain, since filter state would mix them. Both chains start from the
    // same seed and get the same hits, so they draw the same tilt and drift, and the state read
    // from one holds for both.
    FxChain other;
    other.prepare (48000.0, 512, 2);

    for (int hit = 0; hit < 3; ++hit)
    {
        chain.noteHit (200.0f);
        other.noteHit (200.0f);
        auto dc = constantBlock (4096, 1.0f);
        auto nyquist = constantBlock (4096);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                nyquist.setSample (ch, i, (i & 1) ? -1.0f : 1.0f);
        chain.process (dc, strip, x);
        other.process (nyquist, strip, x);

        const auto s = chain.getVaryToneState();
        // The last sample is read so that the split filter and the gliding gains have settled.
        // Level drift is equal in both chains and cancels in the ratio, while the check below on
        // channel 1 includes it.
        const double ratio = std::abs (dc.getSample (0, 4095)) / std::abs (nyquist.getSample (0, 4095));
        EXPECT_NEAR (ratio, s.lowTarget / s.highTarget, 1e-3) << hit;
        EXPECT_NEAR (dc.getSample (1, 4095), s.lowGain * s.level, 1e-4) << hit;
        if (hit > 0)
            EXPECT_NE (s.lowTarget, 1.0f);
    }
}

// The limits are gains: 10^(-9/20) = 0.3548 and 10^(3/20) = 1.4125. The loop stops once both have
// been reached, and 24 hits are the most it tries.
TEST_F (ChainTest, VaryToneDriftStaysBetweenMinusNineAndPlusThreeDecibels)
{
    FxExtraParams x;
    x.varyTone = 1.0f;
    bool reachedLow = false, reachedHigh = false;
    for (int hit = 0; hit < 24 && ! (reachedLow && reachedHigh); ++hit)
    {
        chain.noteHit (200.0f);
        // 94 blocks of 512 are 48128 samples. At the steepest drift of 18 dB per second, 9 dB take
        // half a second, so one hit leaves time to run into a limit.
        for (int block = 0; block < 94; ++block) // about a second
        {
            auto b = constantBlock (512, 0.5f);
            run (b, x);
            const auto s = chain.getVaryToneState();
            ASSERT_GE (s.driftGain, 0.35481337f);
            ASSERT_LE (s.driftGain, 1.4125376f);
            for (int i = 0; i < 512; ++i)
                ASSERT_LE (std::abs (b.getSample (0, i)), 0.5f * 1.4125376f * std::max (s.lowGain, s.highGain) * 1.001f);
            // Exact equality is meant: the gain has to rest on the limit itself, not merely come
            // near it.
            reachedLow |= s.driftGain == 0.35481337f;
            reachedHigh |= s.driftGain == 1.4125376f;
        }
    }
    EXPECT_TRUE (reachedLow);
    EXPECT_TRUE (reachedHigh);
}

TEST_F (ChainTest, GritStartsCleanOnlyAfterSilence)
{
    FxExtraParams x;
    x.grit.gritOn = x.grit.gritCrushOn = x.grit.gritRateOn = true;
    x.grit.gritBits = 6.0f;
    x.grit.gritRateHz = 5000.0f;
    x.grit.gritMix = 1.0f;
    const auto hitBlock = noiseBlock (512, 21);

    FxChain fresh;
    fresh.prepare (48000.0, 512, 2);
    fresh.noteHit (200.0f);
    // Processing overwrites its buffer, so each run gets its own copy of hitBlock and all three
    // start from identical input.
    auto reference = hitBlock;
    fresh.process (reference, strip, x);

    // A hit after a long silent stretch sounds as from a fresh chain.
    chain.noteHit (200.0f);
    auto earlier = noiseBlock (512, 20);
    run (earlier, x);
    // Feeds silence without a new hit, so the silent run can grow past the 64 samples checked
    // next.
    run (4096, x);
    EXPECT_GE (chain.getTrailingSilence(), 64);
    chain.noteHit (200.0f);
    auto afterSilence = hitBlock;
    run (afterSilence, x);
    EXPECT_TRUE (sameSamples (afterSilence, reference));

    // A hit on a still-sounding tail keeps the state.
    chain.noteHit (200.0f);
    auto tail = noiseBlock (512, 22);
    run (tail, x);
    EXPECT_LT (chain.getTrailingSilence(), 64);
    chain.noteHit (200.0f);
    auto onTail = hitBlock;
    run (onTail, x);
    EXPECT_FALSE (sameSamples (onTail, reference));

    // An empty block leaves the silent run as it was.
    const int before = chain.getTrailingSilence();
    run (0, x);
    EXPECT_EQ (chain.getTrailingSilence(), before);
}

// Hits 0, 1 and 2 take voices 0, 1 and 2, and the fourth comes back to voice 0. Ringing describes
// a voice that a later hit has replaced, so the current voice does not report it. Position 1024
// shows that voice 0 started again from its new hit.
TEST_F (ChainTest, MotionVoicesRotateAndOlderTailsRingOut)
{
    const auto x = motionOn (0, 0.9f);
    for (int hit = 0; hit < 3; ++hit)
    {
        chain.noteHit (220.0f);
        auto b = noiseBlock (1024, (unsigned) hit);
        run (b, x);
        EXPECT_EQ (chain.getCurrentVoice(), hit);
    }
    EXPECT_TRUE (chain.getMotionVoice (0).ringing);
    EXPECT_TRUE (chain.getMotionVoice (1).ringing);

    // Both others ring: the fourth hit cuts the older tail, voice 0's.
    chain.noteHit (220.0f);
    run (1024, x);
    EXPECT_EQ (chain.getCurrentVoice(), 0);
    EXPECT_FALSE (chain.getMotionVoice (0).ringing);
    EXPECT_TRUE (chain.getMotionVoice (1).ringing);
    EXPECT_TRUE (chain.getMotionVoice (2).ringing);
    EXPECT_EQ (chain.getMotionVoice (0).position, 1024);
    EXPECT_EQ (chain.getMotionVoice (0).pitchHz, 220.0f);

    // The new hit is silent, yet the older tails sound under it.
    auto quiet = constantBlock (1024);
    chain.noteHit (220.0f);
    run (quiet, x);
    EXPECT_GT (quiet.getMagnitude (0, 0, 1024), 1e-3f);
}

TEST_F (ChainTest, RetiredVoiceStopsAfterTheHoldOfSilence)
{
    // Without feedback the tail ends one comb period after the input; 0.16 s of silence later it stops.
    const auto dry = motionOn (0, 0.0f);
    chain.noteHit (220.0f);
    auto burst = noiseBlock (512, 4);
    run (burst, dry);
    // At 220 Hz a comb period is about 218 samples, so 2048 silent samples empty the voice before
    // the next hit retires it.
    run (2048, dry);
    chain.noteHit (220.0f);
    int rang = 0;
    // The hold is 0.16 * 48000 = 7680 samples, or 30 blocks of 256, so the stop may show at that
    // block or one later. The 48000 bound ends the loop if the voice keeps ringing.
    do
    {
        run (256, dry);
        rang += 256;
    } while (chain.getMotionVoice (0).ringing && rang < 48000);
    EXPECT_EQ (chain.getRingOutHold(), 7680);
    EXPECT_GE (rang, 7680);
    EXPECT_LE (rang, 7680 + 256);
    // The silent run is counted from the hit that retired the voice. The 2048 quiet samples before
    // it must not count, or the voice would stop early.
    EXPECT_EQ (chain.getMotionVoice (0).silentSamples, rang);

    // With strong feedback the tail stays above 1e-6 and keeps ringing.
    chain.reset();
    const auto wet = motionOn (0, 0.95f);
    chain.noteHit (220.0f);
    auto loud = noiseBlock (512, 5);
    run (loud, wet);
    chain.noteHit (220.0f);
    // 8192 samples are 512 more than the hold, so a tail that had gone silent right away would
    // have stopped by now.
    run (8192, wet);
    EXPECT_TRUE (chain.getMotionVoice (0).ringing);
}

TEST_F (ChainTest, MotionSwitchedOnMidHitLocksToTheHit)
{
    FxExtraParams vary;
    vary.varyTone = 0.2f;
    chain.noteHit (220.0f);
    run (1000, vary);
    auto x = motionOn (1, 0.3f);
    x.varyTone = 0.2f;
    // The voice has processed only these 300 samples, yet its position must read 1300: it is taken
    // from the hit, 1000 samples earlier, not from the moment motion was switched on.
    run (300, x);
    const auto& voice = chain.getMotionVoice (chain.getCurrentVoice());
    EXPECT_EQ (voice.position, 1300);
    EXPECT_EQ (voice.position, chain.getSamplesSinceHit());
    EXPECT_TRUE (voice.active);

    // Block sizes do not move the modulation: the same hit in 1-sample and 512-sample blocks matches.
    FxChain fine, coarse;
    for (auto* c : { &fine, &coarse })
    {
        c->prepare (48000.0, 512, 2);
        c->noteHit (300.0f);
    }
    auto bigBlock = noiseBlock (2048, 8);
    auto input = bigBlock;
    const auto m = motionOn (0, 0.5f, 0.7f);
    for (int i = 0; i < 2048; i += 512)
    {
        float* ch[2] = { bigBlock.getWritePointer (0, i), bigBlock.getWritePointer (1, i) };
        // A buffer built on channel pointers refers to that memory without copying, so process
        // writes straight into bigBlock. The 1-sample views below write into input the same way.
        juce::AudioBuffer<float> view (ch, 2, 512);
        coarse.process (view, strip, m);
    }
    for (int i = 0; i < 2048; ++i)
    {
        float* ch[2] = { input.getWritePointer (0, i), input.getWritePointer (1, i) };
        juce::AudioBuffer<float> view (ch, 2, 1);
        fine.process (view, strip, m);
    }
    EXPECT_TRUE (sameSamples (bigBlock, input));
}

TEST (FxChain, RingOutBeforePrepareReturnsAtOnce)
{
    // An unprepared chain has no scratch to render tails into; a ringing voice must not hang process.
    auto result = std::async (std::launch::async, []
    {
        FxChain chain;
        MiniStripParams strip;
        const auto x = motionOn (0, 0.9f);
        for (int hit = 0; hit < 3; ++hit)
        {
            chain.noteHit (220.0f);
            auto b = noiseBlock (128, 1);
            chain.process (b, strip, x);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (b.getSample (ch, i)))
                        return false;
        }
        return chain.getMotionVoice (0).ringing;
    });
    if (result.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "process spun in the ring-out";
        // The future from std::async waits for its task when destroyed, so returning normally
        // would hang as well. Leaving the process at once is the way out, at the cost of the tests
        // that have not run yet.
        std::_Exit (1);
    }
    EXPECT_TRUE (result.get());
}

TEST (FxChain, EverythingOnStaysFiniteAndUnderTheGuardAtEveryRate)
{
    // The seed sets only block lengths and motion modes, and is printed on failure so that the run
    // can be repeated. The noise is seeded by block number.
    const unsigned seed = seedFromEnvironment();
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> blockSize (1, 1024);
    std::uniform_int_distribution<int> mode (0, 2);

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        FxChain chain;
        chain.prepare (rate, 512, 2);
        koband::OutputGuard guard;
        guard.prepare (rate);
        MiniStripParams strip;
        strip.heatOn = strip.sculptOn = strip.sweepOn = strip.pressOn = strip.relayOn = strip.spaceOn = true;
        FxExtraParams x = motionOn (0, 0.95f, 0.8f);
        x.spaceLowCutHz = 80.0f;
        x.varyTone = 1.0f;
        auto& g = x.grit;
        g.gritOn = g.gritFoldOn = g.gritCrushOn = g.gritRateOn = true;
        g.gritFold = 0.75f;
        g.gritBits = 4.0f;
        g.gritRateHz = 3000.0f;
        g.gritMix = 1.0f;

        for (int block = 0; block < 300; ++block)
        {
            // Since 7 and 5 share no factor, the hits pass through all five multiples of 205.3 Hz,
            // up to 1026.5 Hz.
            if (block % 7 == 0)
                chain.noteHit (205.3f * (float) (1 + block % 5));
            if (block % 11 == 0)
                x.motion.motionMode = mode (rng);
            // Lengths go up to 1024, twice what was prepared, and every third block swings to 4.0,
            // well over full scale, to make the guard work.
            auto b = noiseBlock (blockSize (rng), (unsigned) block, block % 3 == 0 ? 4.0f : 0.5f);
            chain.process (b, strip, x);
            // The guard has to come last: the limit of 1.0 checked below is its promise, not the
            // chain's.
            guard.process (b, { true, block % 2 });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                {
                    const float v = b.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (v)) << "seed " << seed << " rate " << rate;
                    ASSERT_LE (std::abs (v), 1.0f) << "seed " << seed << " rate " << rate;
                }
        }
    }
}

TEST (FxChain, ProcessDoesNotAllocateWithEveryStageOn)
{
    FxChain chain;
    chain.prepare (48000.0, 512, 2);
    koband::OutputGuard guard;
    guard.prepare (48000.0);
    MiniStripParams strip;
    strip.heatOn = strip.sculptOn = strip.sweepOn = strip.pressOn = strip.relayOn = strip.spaceOn = true;
    FxExtraParams x = motionOn (2, 0.8f, 0.6f);
    x.spaceLowCutHz = 120.0f;
    x.varyTone = 0.5f;
    x.grit.gritOn = x.grit.gritFoldOn = x.grit.gritCrushOn = x.grit.gritRateOn = true;
    x.grit.gritFold = 0.5f;

    // The blocks are built ahead because creating them allocates. They are also declared before
    // the counter, so they are freed only after it is gone.
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int i = 0; i < 12; ++i)
        blocks.push_back (noiseBlock (i == 5 ? 1500 : 512, (unsigned) i)); // one block longer than prepared
    // The first hit and block run before counting starts, so the check covers the chain once it is
    // running.
    chain.noteHit (200.0f);
    chain.process (blocks[0], strip, x);

    testsupport::ScopedNoAllocation noAllocation;
    for (int i = 1; i < 12; ++i)
    {
        // Odd blocks bring a hit, and the mode steps through 0, 1 and 2. Block 5, the long one of
        // 1500 samples, therefore gets a hit at 205 Hz in mode 2.
        if (i % 2 == 1)
            chain.noteHit (200.0f + (float) i);
        x.motion.motionMode = i % 3;
        chain.process (blocks[(size_t) i], strip, x);
        guard.process (blocks[(size_t) i], { true, 1 });
    }
    // Called while the counter is still active, so reset is held to the same rule as process.
    // Frees are counted too, since releasing memory also goes through the heap.
    chain.reset();
    EXPECT_EQ (noAllocation.counts().allocations, 0);
    EXPECT_EQ (noAllocation.counts().frees, 0);
}
