#include "fx/FilterDsp.h"
#include "dsp/FastMath.h"
#include <limits>
#include <algorithm>
#include <cmath>

namespace orlam::fx
{
using koband::dsp::Float4;

namespace
{
struct ModeShape
{
    float lowestLpHz, highestHpHz, qRange, travelResonance, resonanceCurve;
};

// Per mode: the low-pass floor at full travel down, the high-pass ceiling at full travel up, the extra Q at
// full resonance, the resonance that travel itself adds, and the curve of the resonance knob.
constexpr ModeShape modeShapes[FilterDsp::numTopologies] = {
    { 20.0f, 20000.0f, 3.293f, 0.0f, 1.0f },   // Clean
    { 25.0f, 16000.0f, 11.293f, 0.45f, 1.0f }, // DJ
    { 30.0f, 14000.0f, 0.293f, 0.0f, 1.0f },   // Ladder
    { 20.0f, 18000.0f, 15.293f, 0.0f, 1.0f },  // SVF
    { 25.0f, 15000.0f, 3.293f, 0.0f, 1.0f },   // MS-20
    { 20.0f, 18000.0f, 2.493f, 0.0f, 1.6f },   // SEM
    { 20.0f, 20000.0f, 0.293f, 0.0f, 1.0f },   // Comb
};

constexpr float baseQ = 0.707f;

struct Smoothing
{
    koband::LinearRamp FilterDsp::* ramp;
    double seconds;
    float initial;
};
} // namespace

FilterDsp::FilterDsp() = default;

void FilterDsp::prepare (double rate, int maxBlockSize, int numChannels)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    maxBlock = std::max (1, maxBlockSize);
    // Two MS-20 states and two notches exist, so at most two channels are filtered.
    numChans = std::clamp (numChannels, 1, 2);

    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) maxBlock, (juce::uint32) numChans };
    ladderLp.prepare (processSpec);
    ladderHp.prepare (processSpec);
    ladderLp.setMode (juce::dsp::LadderFilterMode::LPF24);
    ladderHp.setMode (juce::dsp::LadderFilterMode::HPF24);

    ms20.sampleRate = sampleRate;
    ms20.clear();
    for (auto& nch : notch)
        nch.prepare (sampleRate, (int) (sampleRate / 90.0) + 8);

    dryBuffer.setSize (numChans, maxBlock);
    ladderBuffer.setSize (numChans, maxBlock);

    static const Smoothing smoothing[] = {
        { &FilterDsp::lpHz, 0.02, 20000.0f },       { &FilterDsp::hpHz, 0.02, 12.0f },
        { &FilterDsp::lpQ, 0.05, baseQ },           { &FilterDsp::hpQ, 0.05, baseQ },
        { &FilterDsp::cleanFade, 0.02, 1.0f },      { &FilterDsp::drive, 0.03, 0.0f },
        { &FilterDsp::djBite, 0.03, 0.0f },         { &FilterDsp::lpSlope, 0.02, 0.0f },
        { &FilterDsp::hpSlope, 0.02, 0.0f },        { &FilterDsp::ms20Feedback, 0.03, 0.586f },
        { &FilterDsp::ms20Drive, 0.03, 0.02f },     { &FilterDsp::combHz, 0.02, 800.0f },
        { &FilterDsp::combAmount, 0.02, 0.0f },     { &FilterDsp::combFeedback, 0.05, 0.0f },
        { &FilterDsp::combQ, 0.05, 1.2f },          { &FilterDsp::wet, 0.02, 0.0f },
    };
    for (const auto& s : smoothing)
    {
        (this->*s.ramp).reset (sampleRate, s.seconds);
        (this->*s.ramp).setCurrentAndTargetValue (s.initial);
    }
    for (int t = 0; t < numTopologies; ++t)
    {
        weight[t].reset (sampleRate, 0.02);
        weight[t].setCurrentAndTargetValue (t == clean ? 1.0f : 0.0f);
        active[t] = t == clean;
    }

    reset();
}

void FilterDsp::reset()
{
    for (auto* f : { &cleanLp1, &cleanLp2, &cleanHp1, &cleanHp2, &djLp, &djHp, &djBand, &svfLp, &svfHp, &semLp, &semHp })
        f->reset();
    ladderLp.reset();
    ladderHp.reset();
    ms20.clear();
    for (auto& nch : notch)
        nch.clear();
    dryBuffer.clear();
    ladderBuffer.clear();
    makeupPrimed = false;
    wetPrimed = false;
}

void FilterDsp::clearTopology (int topology)
{
    switch (topology)
    {
        case clean:    cleanLp1.reset(); cleanLp2.reset(); cleanHp1.reset(); cleanHp2.reset(); break;
        case dj:       djLp.reset(); djHp.reset(); djBand.reset(); break;
        case ladder:   ladderLp.reset(); ladderHp.reset(); break;
        case svf:      svfLp.reset(); svfHp.reset(); break;
        case ms20Mode: ms20.clear(); break;
        case sem:      semLp.reset(); semHp.reset(); break;
        case comb:     notch[0].clear(); notch[1].clear(); break;
        default: break;
    }
}

void FilterDsp::process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params)
{
    const int n = buffer.getNumSamples();
    const int chans = std::min (buffer.getNumChannels(), numChans);
    if (n <= 0 || chans <= 0)
        return;

    for (int start = 0; start < n; start += maxBlock)
        processPiece (buffer, start, std::min (maxBlock, n - start), chans, params);
}

struct FilterDsp::Targets
{
    int mode;
    bool bandOnLow;                       // the knob below its centre: DJ's band follows the low-pass
    float lowpassTarget, highpassTarget;  // the ladder takes these and smooths them on its own
    float ladderDrive, ladderReso;
};

void FilterDsp::processPiece (juce::AudioBuffer<float>& buffer, int start, int n, int chans, const MiniStripParams& params)
{
    const Targets targets = setTargets (params);
    activateTopologies (targets);

    for (int c = 0; c < chans; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, start, n);
    if (active[ladder])
        renderLadder (targets, n, chans);

    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (chans > 1 ? 1 : 0) };
    const float* lad[2] = { ladderBuffer.getReadPointer (0), ladderBuffer.getReadPointer (chans > 1 ? 1 : 0) };
    float* out[2] = { buffer.getWritePointer (0, start), chans > 1 ? buffer.getWritePointer (1, start) : nullptr };

    // With every ramp at rest the block's controls are constants and one topology runs alone at full weight.
    if (! anyRampMoving())
        renderSettled (targets.mode, targets.bandOnLow, dry, lad, out, n, chans);
    else
        renderMoving (targets.bandOnLow, dry, lad, out, n, chans);
}

// The knob, resonance, drive and mode of the block turned into the ramps' targets. Every target is set every
// block: a ramp ignores a target it already has.
FilterDsp::Targets FilterDsp::setTargets (const MiniStripParams& params)
{
    const float knob = params.sweepKnob;
    float up = 0.0f, down = 0.0f;
    if (std::abs (knob) >= 0.02f)
    {
        up = knob >= 0.0f ? std::min (1.0f, knob) : 0.0f;
        down = knob <= 0.0f ? std::min (1.0f, -knob) : 0.0f;
    }
    const float travel = std::max (up, down);
    const float reach = std::min (1.0f, 10.0f * travel);
    const float reso = std::clamp (params.sweepReso, 0.0f, 1.0f);
    const float driveIn = std::clamp (params.sweepDrive, 0.0f, 1.0f);
    const int mode = std::clamp (params.sweepMode, 0, 6);
    const ModeShape& m = modeShapes[mode];

    const float tilt = mode == ladder ? 1.0f - 0.16f * reso : 1.0f;
    const float lowpassTarget = 20000.0f * std::pow (m.lowestLpHz / 20000.0f, down) * tilt;
    const float highpassTarget = 12.0f * std::pow (m.highestHpHz / 12.0f, up) * tilt;
    const float resoDown = std::clamp (reso + m.travelResonance * down * down, 0.0f, 1.0f);
    const float resoUp = std::clamp (reso + m.travelResonance * up * up, 0.0f, 1.0f);
    const float lpQTarget = baseQ + m.qRange * std::pow (resoDown * std::min (1.0f, 10.0f * down), m.resonanceCurve);
    const float hpQTarget = baseQ + m.qRange * std::pow (resoUp * std::min (1.0f, 10.0f * up), m.resonanceCurve);

    lpHz.setTargetValue (lowpassTarget);
    hpHz.setTargetValue (highpassTarget);
    lpQ.setTargetValue (lpQTarget);
    hpQ.setTargetValue (hpQTarget);
    const float fadeSpan = 1.0f - 0.96f;
    cleanFade.setTargetValue (mode == clean ? std::min (1.0f, std::max (0.0f, (1.0f - travel) / fadeSpan)) : 1.0f);
    drive.setTargetValue (driveIn);
    djBite.setTargetValue (mode == dj ? reach : 0.0f);
    lpSlope.setTargetValue (std::min (1.0f, 10.0f * down));
    hpSlope.setTargetValue (std::min (1.0f, 10.0f * up));
    // The wet shares jump on the first block after a reset, so a stage switched on with the knob centred is
    // dry at once. combAmount is the Comb topology's wet share and starts the same way.
    const float combShare = mode == comb ? reach : 0.0f;
    if (wetPrimed)
    {
        wet.setTargetValue (reach);
        combAmount.setTargetValue (combShare);
    }
    else
    {
        wet.setCurrentAndTargetValue (reach);
        combAmount.setCurrentAndTargetValue (combShare);
        wetPrimed = true;
    }
    ms20Feedback.setTargetValue (0.586f + 1.354f * std::sqrt (reach * reso));
    const float rr = reach * reso;
    ms20Drive.setTargetValue (1.2f * rr * rr * rr + 6.0f * driveIn * reach + 0.02f);
    combHz.setTargetValue (800.0f * std::pow (2.0f, 4.0f * knob));
    combFeedback.setTargetValue (0.85f * reso);
    combQ.setTargetValue (1.2f + 6.8f * reso);
    for (int t = 0; t < numTopologies; ++t)
        weight[t].setTargetValue (t == mode ? 1.0f : 0.0f);

    return { mode, down > 0.0f, lowpassTarget, highpassTarget, 1.0f + 5.0f * driveIn,
             std::clamp (0.94f * params.sweepReso, 0.0f, 0.94f) };
}

// The ladder filters take the block's targets and smooth them on their own.
void FilterDsp::applyLadderSettings (const Targets& t)
{
    for (auto* f : { &ladderLp, &ladderHp })
    {
        f->setDrive (t.ladderDrive);
        f->setResonance (t.ladderReso);
    }
    ladderLp.setCutoffFrequencyHz (std::clamp (t.lowpassTarget, 20.0f, 20000.0f));
    ladderHp.setCutoffFrequencyHz (std::clamp (t.highpassTarget, 20.0f, 20000.0f));
}

// A topology is computed while its weight or its weight's target is above zero; one that starts to be computed
// starts from a clean state.
void FilterDsp::activateTopologies (const Targets& targets)
{
    for (int t = 0; t < numTopologies; ++t)
    {
        const bool now = weight[t].getCurrentValue() > 0.0f || weight[t].getTargetValue() > 0.0f;
        if (now && ! active[t])
        {
            // The ladder's own cutoff smoothing snaps to whatever it was last given when reset, so it gets
            // this block's settings first instead of gliding from a stale cutoff.
            if (t == ladder)
                applyLadderSettings (targets);
            clearTopology (t);
        }
        active[t] = now;
    }
}

// The ladder runs on the whole block at once (JUCE's block processing) into its own buffer, from which the
// per-sample paths take it.
void FilterDsp::renderLadder (const Targets& t, int n, int chans)
{
    for (int c = 0; c < chans; ++c)
        ladderBuffer.copyFrom (c, 0, dryBuffer, c, 0, n);

    applyLadderSettings (t);
    juce::dsp::AudioBlock<float> block (ladderBuffer.getArrayOfWritePointers(), (size_t) chans, 0, (size_t) n);
    juce::dsp::ProcessContextReplacing<float> context (block);
    ladderLp.process (context);
    ladderHp.process (context);

    // The ladder's drive raises its level; this gain takes it back, ramped across the block.
    const float d = t.ladderDrive;
    const float gain = 0.6103f * std::pow (d, -2.642f) + 0.3903f;
    const float gd = gain * d;
    const float newMakeup = 1.0f / std::max (0.000001f, gd * gd);
    if (! makeupPrimed)
    {
        ladderMakeup = newMakeup;
        makeupPrimed = true;
    }
    const float makeupStep = (newMakeup - ladderMakeup) / (float) n;
    for (int c = 0; c < chans; ++c)
    {
        float* s = ladderBuffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            s[i] *= ladderMakeup + (float) i * makeupStep;
    }
    ladderMakeup = newMakeup;
}

struct FilterDsp::Controls
{
    float lpHz, hpHz, lpQ, hpQ, cleanFade, drive, djBite, lpSlope, hpSlope, ms20Feedback, ms20Drive, combHz,
          combAmount, combFeedback, combQ, wet;
    float weight[numTopologies];
};

// Every ramp moved on by one sample.
KOBAND_DSP_INLINE FilterDsp::Controls FilterDsp::nextControls() noexcept
{
    Controls v;
    v.lpHz = lpHz.getNextValue();
    v.hpHz = hpHz.getNextValue();
    v.lpQ = lpQ.getNextValue();
    v.hpQ = hpQ.getNextValue();
    v.cleanFade = cleanFade.getNextValue();
    v.drive = drive.getNextValue();
    v.djBite = djBite.getNextValue();
    v.lpSlope = lpSlope.getNextValue();
    v.hpSlope = hpSlope.getNextValue();
    v.ms20Feedback = ms20Feedback.getNextValue();
    v.ms20Drive = ms20Drive.getNextValue();
    v.combHz = combHz.getNextValue();
    v.combAmount = combAmount.getNextValue();
    v.combFeedback = combFeedback.getNextValue();
    v.combQ = combQ.getNextValue();
    v.wet = wet.getNextValue();
    for (int t = 0; t < numTopologies; ++t)
        v.weight[t] = weight[t].getNextValue();
    return v;
}

// While the ramps move most controls still stay put from one sample to the next (only the ones that were
// given new targets glide), so each coefficient is kept with the controls it was worked out from and worked
// out again only when one of them moved. Every key starts as NaN, which equals nothing (the comparisons are
// written !(a == b) for that), so each coefficient is worked out at the first sample of the block.
struct FilterDsp::Tunings
{
    static constexpr float none = std::numeric_limits<float>::quiet_NaN();

    // The state-variable filters: one tangent per cutoff, shared by every filter on it; a filter's coefficients
    // from its cutoff's tangent and its Q.
    float keyLpHz = none, keyHpHz = none, keyLpQ = none, keyHpQ = none;
    float gLp = 0.0f, gHp = 0.0f;
    Tpt::Lanes lp, hp, lp2, hp2, band;
    // DJ's saturator normaliser, tanh of its gain.
    float keyBandDrive = none, bandNorm = 1.0f;
    // The MS-20 sections, from their cutoffs and the loop gain.
    float keyMs20LpHz = none, keyMs20HpHz = none, keyMs20K = none;
    Sweep::Ms20Tuning ms20Lp, ms20Hp;
    // The moving notch, from its frequency and Q.
    float keyCombHz = none, keyCombQ = none;
    Sweep::NotchTuning notch;

    // lp and hp for every state-variable topology; lp2 and hp2 (Q 0.707) for Clean's second poles; band (Q
    // 1.5) for DJ, on the low-pass's cutoff below the knob's centre and on the high-pass's above.
    KOBAND_DSP_INLINE void updateStateVariable (double sampleRate, const Controls& v, bool clean, bool dj, bool bandOnLow) noexcept
    {
        const bool lpMoved = ! (v.lpHz == keyLpHz), hpMoved = ! (v.hpHz == keyHpHz);
        if (lpMoved)
            gLp = TptCoefficients::prewarp (sampleRate, v.lpHz);
        if (hpMoved)
            gHp = TptCoefficients::prewarp (sampleRate, v.hpHz);
        if (lpMoved || ! (v.lpQ == keyLpQ))
            lp = Tpt::Lanes (TptCoefficients::make (gLp, v.lpQ));
        if (hpMoved || ! (v.hpQ == keyHpQ))
            hp = Tpt::Lanes (TptCoefficients::make (gHp, v.hpQ));
        if (clean && lpMoved)
            lp2 = Tpt::Lanes (TptCoefficients::make (gLp, baseQ));
        if (clean && hpMoved)
            hp2 = Tpt::Lanes (TptCoefficients::make (gHp, baseQ));
        if (dj && (bandOnLow ? lpMoved : hpMoved))
            band = Tpt::Lanes (TptCoefficients::make (bandOnLow ? gLp : gHp, 1.5f));
        keyLpHz = v.lpHz;
        keyHpHz = v.hpHz;
        keyLpQ = v.lpQ;
        keyHpQ = v.hpQ;
    }

    KOBAND_DSP_INLINE void updateBandNorm (float bandDrive) noexcept
    {
        if (! (bandDrive == keyBandDrive))
        {
            bandNorm = std::tanh (bandDrive);
            keyBandDrive = bandDrive;
        }
    }

    KOBAND_DSP_INLINE void updateMs20 (double sampleRate, const Controls& v) noexcept
    {
        if (! (v.lpHz == keyMs20LpHz && v.hpHz == keyMs20HpHz && v.ms20Feedback == keyMs20K))
        {
            ms20Lp = Sweep::Ms20Tuning::make (sampleRate, v.lpHz, v.ms20Feedback);
            ms20Hp = Sweep::Ms20Tuning::make (sampleRate, v.hpHz, v.ms20Feedback);
            keyMs20LpHz = v.lpHz;
            keyMs20HpHz = v.hpHz;
            keyMs20K = v.ms20Feedback;
        }
    }

    // Both channels' notches share one tuning; the first one works it out.
    KOBAND_DSP_INLINE void updateNotch (const Sweep::MovingNotch& first, const Controls& v) noexcept
    {
        if (! (v.combHz == keyCombHz && v.combQ == keyCombQ))
        {
            notch = first.tune (std::max ((double) v.combHz, 20.0), 1.0f / std::max (v.combQ, 0.05f));
            keyCombHz = v.combHz;
            keyCombQ = v.combQ;
        }
    }
};

// The block sample by sample while a ramp moves (a knob turns, or a mode change crossfades): every active
// topology on the sample's controls, weighted and summed.
void FilterDsp::renderMoving (bool bandOnLow, const float* const* dry, const float* const* lad, float* const* out, int n, int chans)
{
    const bool useClean = active[clean], useDj = active[dj], useLadder = active[ladder], useSvf = active[svf],
               useMs20 = active[ms20Mode], useSem = active[sem], useComb = active[comb];
    const bool needLp = useClean || useDj || useSvf || useSem;

    Tunings tunings;
    const Float4 zero (0.0f);

    for (int i = 0; i < n; ++i)
    {
        const Controls v = nextControls();

        if (needLp)
            tunings.updateStateVariable (sampleRate, v, useClean, useDj, bandOnLow);
        const float bandDrive = 1.0f + 6.0f * v.drive;
        if (useDj)
            tunings.updateBandNorm (bandDrive);
        const float bandNorm = useDj ? tunings.bandNorm : 1.0f;
        if (useMs20)
            tunings.updateMs20 (sampleRate, v);
        float satGain = 0.0f;
        if (useComb)
        {
            tunings.updateNotch (notch[0], v);
            satGain = 6.0f * v.drive + 0.02f;
        }

        // Both channels in the lanes of one Float4 (left in lane 0, right in lane 1).
        const Float4 x (dry[0][i], dry[1][i], 0.0f, 0.0f);
        const float vWet = v.wet;
        const Float4 wetShare (vWet);
        auto mixWet = [&x, vWet, wetShare] (Float4 y) { return vWet < 1.0f ? x + (y - x) * wetShare : y; };
        const auto& co = tunings;
        Float4 sum = zero;

        if (useClean)
        {
            const Float4 l1 = cleanLp1.process (x, co.lp);
            const Float4 l2 = cleanLp2.process (l1, co.lp2);
            const Float4 low = l1 + (l2 - l1) * Float4 (v.lpSlope);
            const Float4 h1 = cleanHp1.process (low, co.hp);
            const Float4 h2 = cleanHp2.process (h1, co.hp2);
            const Float4 high = h1 + (h2 - h1) * Float4 (v.hpSlope);
            sum += mixWet (high * Float4 (v.cleanFade)) * Float4 (v.weight[clean]);
        }
        if (useDj)
        {
            const Float4 low = djLp.process (x, co.lp);
            const Float4 high = djHp.process (low, co.hp);
            const Float4 band = djBand.process (high, co.band);
            const Float4 sat = v.drive > 0.0001f ? koband::dsp::fastTanh (Float4 (bandDrive) * band) / Float4 (bandNorm) : band;
            sum += mixWet (high + (sat - band) * Float4 (v.djBite)) * Float4 (v.weight[dj]);
        }
        if (useLadder)
            sum += mixWet (Float4 (lad[0][i], lad[1][i], 0.0f, 0.0f)) * Float4 (v.weight[ladder]);
        if (useSvf)
            sum += mixWet (svfHp.process (svfLp.process (x, co.lp), co.hp)) * Float4 (v.weight[svf]);
        if (useMs20)
            sum += mixWet (ms20.process (x, co.ms20Lp, co.ms20Hp, v.ms20Feedback, v.ms20Drive)) * Float4 (v.weight[ms20Mode]);
        if (useSem)
            sum += mixWet (semHp.process (semLp.process (x, co.lp), co.hp)) * Float4 (v.weight[sem]);
        if (useComb)
        {
            float y[2] = { 0.0f, 0.0f };
            for (int c = 0; c < chans; ++c)
                y[c] = notch[c].process (x[c], co.notch, v.combFeedback, satGain, v.drive, v.combAmount);
            sum += Float4 (y[0], y[1], 0.0f, 0.0f) * Float4 (v.weight[comb]);
        }

        out[0][i] = sum[0];
        if (chans > 1)
            out[1][i] = sum[1];
    }
}

bool FilterDsp::anyRampMoving() const noexcept
{
    for (const auto* r : { &lpHz, &hpHz, &lpQ, &hpQ, &cleanFade, &drive, &djBite, &lpSlope, &hpSlope, &ms20Feedback,
                           &ms20Drive, &combHz, &combAmount, &combFeedback, &combQ, &wet })
        if (r->isSmoothing())
            return true;
    for (const auto& r : weight)
        if (r.isSmoothing())
            return true;
    return false;
}

namespace
{
// Runs body on both channels of every sample, the left channel in lane 0 and the right in lane 1.
template <typename Body>
void forEachFrame (const float* const* dry, float* const* out, int n, int chans, Body&& body)
{
    if (chans > 1)
    {
        for (int i = 0; i < n; ++i)
        {
            const Float4 y = body (Float4 (dry[0][i], dry[1][i], 0.0f, 0.0f));
            out[0][i] = y[0];
            out[1][i] = y[1];
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            out[0][i] = body (Float4 (dry[0][i], 0.0f, 0.0f, 0.0f))[0];
    }
}
} // namespace

// The block of a settled stage: every control is its ramp's target, so the coefficients are worked out once
// and the filter states stay in registers. Only the selected topology is active and its weight is exactly
// 1, so its output is the sum the per-sample path would form (x * 1 + 0 is x).
void FilterDsp::renderSettled (int mode, bool bandOnLow, const float* const* dry, const float* const* lad,
                               float* const* out, int n, int chans)
{
    using Type = Tpt::Type;
    const float vWet = wet.getTargetValue();
    const Float4 wetShare (vWet);
    auto mixWet = [vWet, wetShare] (Float4 x, Float4 y) { return vWet < 1.0f ? x + (y - x) * wetShare : y; };

    const float gLp = TptCoefficients::prewarp (sampleRate, lpHz.getTargetValue());
    const float gHp = TptCoefficients::prewarp (sampleRate, hpHz.getTargetValue());
    const Tpt::Lanes lpCo (TptCoefficients::make (gLp, lpQ.getTargetValue()));
    const Tpt::Lanes hpCo (TptCoefficients::make (gHp, hpQ.getTargetValue()));

    switch (mode)
    {
        case clean:
        {
            const Tpt::Lanes lp2Co (TptCoefficients::make (gLp, baseQ));
            const Tpt::Lanes hp2Co (TptCoefficients::make (gHp, baseQ));
            const Float4 lpBlend (lpSlope.getTargetValue()), hpBlend (hpSlope.getTargetValue());
            const Float4 fade (cleanFade.getTargetValue());
            auto l1 = cleanLp1.load(), l2 = cleanLp2.load(), h1 = cleanHp1.load(), h2 = cleanHp2.load();
            forEachFrame (dry, out, n, chans, [&] (Float4 x)
            {
                const Float4 a = Tpt::step (Type::lowpass, x, l1, lpCo);
                const Float4 b = Tpt::step (Type::lowpass, a, l2, lp2Co);
                const Float4 low = a + (b - a) * lpBlend;
                const Float4 c = Tpt::step (Type::highpass, low, h1, hpCo);
                const Float4 d = Tpt::step (Type::highpass, c, h2, hp2Co);
                const Float4 high = c + (d - c) * hpBlend;
                return mixWet (x, high * fade);
            });
            cleanLp1.store (l1);
            cleanLp2.store (l2);
            cleanHp1.store (h1);
            cleanHp2.store (h2);
            return;
        }
        case dj:
        {
            const Tpt::Lanes bandCo (TptCoefficients::make (bandOnLow ? gLp : gHp, 1.5f));
            const float vDrive = drive.getTargetValue();
            const float bandDrive = 1.0f + 6.0f * vDrive;
            const Float4 bandGain (bandDrive), bandNorm (std::tanh (bandDrive)), bite (djBite.getTargetValue());
            const bool saturate = vDrive > 0.0001f;
            auto lo = djLp.load(), hi = djHp.load(), bd = djBand.load();
            forEachFrame (dry, out, n, chans, [&] (Float4 x)
            {
                const Float4 low = Tpt::step (Type::lowpass, x, lo, lpCo);
                const Float4 high = Tpt::step (Type::highpass, low, hi, hpCo);
                const Float4 band = Tpt::step (Type::bandpass, high, bd, bandCo);
                const Float4 sat = saturate ? koband::dsp::fastTanh (bandGain * band) / bandNorm : band;
                return mixWet (x, high + (sat - band) * bite);
            });
            djLp.store (lo);
            djHp.store (hi);
            djBand.store (bd);
            return;
        }
        case svf:
        case sem:
        {
            auto& lpFilter = mode == svf ? svfLp : semLp;
            auto& hpFilter = mode == svf ? svfHp : semHp;
            auto lo = lpFilter.load(), hi = hpFilter.load();
            forEachFrame (dry, out, n, chans, [&] (Float4 x)
            {
                return mixWet (x, Tpt::step (Type::highpass, Tpt::step (Type::lowpass, x, lo, lpCo), hi, hpCo));
            });
            lpFilter.store (lo);
            hpFilter.store (hi);
            return;
        }
        case ladder:
        {
            const float* ladder[2] = { lad[0], lad[1] };
            int i = 0;
            forEachFrame (dry, out, n, chans, [&] (Float4 x)
            {
                const Float4 y (ladder[0][i], ladder[1][i], 0.0f, 0.0f);
                ++i;
                return mixWet (x, y);
            });
            return;
        }
        case ms20Mode:
        {
            const float k = ms20Feedback.getTargetValue(), drv = ms20Drive.getTargetValue();
            const auto lp = Sweep::Ms20Tuning::make (sampleRate, lpHz.getTargetValue(), k);
            const auto hp = Sweep::Ms20Tuning::make (sampleRate, hpHz.getTargetValue(), k);
            auto state = ms20;
            forEachFrame (dry, out, n, chans, [&] (Float4 x) { return mixWet (x, state.process (x, lp, hp, k, drv)); });
            ms20 = state;
            return;
        }
        case comb:
        default:
        {
            const float vDrive = drive.getTargetValue(), fbGain = combFeedback.getTargetValue();
            const float amount = combAmount.getTargetValue(), satGain = 6.0f * vDrive + 0.02f;
            const auto tuning = notch[0].tune (std::max ((double) combHz.getTargetValue(), 20.0),
                                               1.0f / std::max (combQ.getTargetValue(), 0.05f));
            for (int c = 0; c < chans; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][i] = notch[c].process (dry[c][i], tuning, fbGain, satGain, vDrive, amount);
            return;
        }
    }
}} // namespace orlam::fx
