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

void FilterDsp::processPiece (juce::AudioBuffer<float>& buffer, int start, int n, int chans, const MiniStripParams& params)
{
    // Control values of the block.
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

    // Smoother targets.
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

    // The ladder filters take the block's targets and smooth them on their own.
    const float ladderDrive = 1.0f + 5.0f * driveIn;
    auto applyLadderSettings = [&]
    {
        const float ladderReso = std::clamp (0.94f * params.sweepReso, 0.0f, 0.94f);
        for (auto* f : { &ladderLp, &ladderHp })
        {
            f->setDrive (ladderDrive);
            f->setResonance (ladderReso);
        }
        ladderLp.setCutoffFrequencyHz (std::clamp (lowpassTarget, 20.0f, 20000.0f));
        ladderHp.setCutoffFrequencyHz (std::clamp (highpassTarget, 20.0f, 20000.0f));
    };

    // Activation: a topology that starts to be computed starts from a clean state.
    for (int t = 0; t < numTopologies; ++t)
    {
        const bool now = weight[t].getCurrentValue() > 0.0f || weight[t].getTargetValue() > 0.0f;
        if (now && ! active[t])
        {
            // The ladder's own cutoff smoothing snaps to whatever it was last given when reset, so it gets
            // this block's settings first instead of gliding from a stale cutoff.
            if (t == ladder)
                applyLadderSettings();
            clearTopology (t);
        }
        active[t] = now;
    }

    for (int c = 0; c < chans; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, start, n);

    if (active[ladder])
    {
        for (int c = 0; c < chans; ++c)
            ladderBuffer.copyFrom (c, 0, dryBuffer, c, 0, n);

        applyLadderSettings();
        juce::dsp::AudioBlock<float> block (ladderBuffer.getArrayOfWritePointers(), (size_t) chans, 0, (size_t) n);
        juce::dsp::ProcessContextReplacing<float> context (block);
        ladderLp.process (context);
        ladderHp.process (context);

        // The ladder's drive raises its level; this gain takes it back, ramped across the block.
        const float d = ladderDrive;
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

    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (chans > 1 ? 1 : 0) };
    const float* lad[2] = { ladderBuffer.getReadPointer (0), ladderBuffer.getReadPointer (chans > 1 ? 1 : 0) };
    float* out[2] = { buffer.getWritePointer (0, start), chans > 1 ? buffer.getWritePointer (1, start) : nullptr };

    // With every ramp at rest the block's controls are constants and one topology runs alone at full weight.
    if (! anyRampMoving())
    {
        renderSettled (mode, down > 0.0f, dry, lad, out, n, chans);
        return;
    }

    const bool useClean = active[clean], useDj = active[dj], useLadder = active[ladder], useSvf = active[svf],
               useMs20 = active[ms20Mode], useSem = active[sem], useComb = active[comb];
    const bool needLp = useClean || useDj || useSvf || useSem;
    const bool bandOnLow = down > 0.0f;

    // The tunings change only while the ramps move: each is kept with the values it was worked out for.
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    float keyLpHz = none, keyHpHz = none, keyLpQ = none, keyHpQ = none, keyMs20LpHz = none, keyMs20HpHz = none,
          keyMs20K = none, keyCombHz = none, keyCombQ = none, keyBandDrive = none;
    float gLp = 0.0f, gHp = 0.0f, bandNormKept = 1.0f;
    Tpt::Lanes lpCo, hpCo, lp2Co, hp2Co, bandCo;
    Sweep::Ms20Tuning ms20Lp, ms20Hp;
    Sweep::NotchTuning notchTuning;
    const Float4 zero (0.0f);

    for (int i = 0; i < n; ++i)
    {
        const float vLpHz = lpHz.getNextValue();
        const float vHpHz = hpHz.getNextValue();
        const float vLpQ = lpQ.getNextValue();
        const float vHpQ = hpQ.getNextValue();
        const float vCleanFade = cleanFade.getNextValue();
        const float vDrive = drive.getNextValue();
        const float vDjBite = djBite.getNextValue();
        const float vLpSlope = lpSlope.getNextValue();
        const float vHpSlope = hpSlope.getNextValue();
        const float vMs20Feedback = ms20Feedback.getNextValue();
        const float vMs20Drive = ms20Drive.getNextValue();
        const float vCombHz = combHz.getNextValue();
        const float vCombAmount = combAmount.getNextValue();
        const float vCombFeedback = combFeedback.getNextValue();
        const float vCombQ = combQ.getNextValue();
        const float vWet = wet.getNextValue();
        float w[numTopologies];
        for (int t = 0; t < numTopologies; ++t)
            w[t] = weight[t].getNextValue();

        // One tangent per cutoff per sample, shared by every state-variable filter on it.
        if (needLp)
        {
            const bool lpMoved = ! (vLpHz == keyLpHz), hpMoved = ! (vHpHz == keyHpHz);
            if (lpMoved)
                gLp = TptCoefficients::prewarp (sampleRate, vLpHz);
            if (hpMoved)
                gHp = TptCoefficients::prewarp (sampleRate, vHpHz);
            if (lpMoved || ! (vLpQ == keyLpQ))
                lpCo = Tpt::Lanes (TptCoefficients::make (gLp, vLpQ));
            if (hpMoved || ! (vHpQ == keyHpQ))
                hpCo = Tpt::Lanes (TptCoefficients::make (gHp, vHpQ));
            if (useClean && lpMoved)
                lp2Co = Tpt::Lanes (TptCoefficients::make (gLp, baseQ));
            if (useClean && hpMoved)
                hp2Co = Tpt::Lanes (TptCoefficients::make (gHp, baseQ));
            if (useDj && (bandOnLow ? lpMoved : hpMoved))
                bandCo = Tpt::Lanes (TptCoefficients::make (bandOnLow ? gLp : gHp, 1.5f));
            keyLpHz = vLpHz;
            keyHpHz = vHpHz;
            keyLpQ = vLpQ;
            keyHpQ = vHpQ;
        }

        const float bandDrive = 1.0f + 6.0f * vDrive;
        if (useDj && ! (bandDrive == keyBandDrive))
        {
            bandNormKept = std::tanh (bandDrive);
            keyBandDrive = bandDrive;
        }
        const float bandNorm = useDj ? bandNormKept : 1.0f;

        if (useMs20 && ! (vLpHz == keyMs20LpHz && vHpHz == keyMs20HpHz && vMs20Feedback == keyMs20K))
        {
            ms20Lp = Sweep::Ms20Tuning::make (sampleRate, vLpHz, vMs20Feedback);
            ms20Hp = Sweep::Ms20Tuning::make (sampleRate, vHpHz, vMs20Feedback);
            keyMs20LpHz = vLpHz;
            keyMs20HpHz = vHpHz;
            keyMs20K = vMs20Feedback;
        }

        float satGain = 0.0f;
        if (useComb)
        {
            if (! (vCombHz == keyCombHz && vCombQ == keyCombQ))
            {
                notchTuning = notch[0].tune (std::max ((double) vCombHz, 20.0), 1.0f / std::max (vCombQ, 0.05f));
                keyCombHz = vCombHz;
                keyCombQ = vCombQ;
            }
            satGain = 6.0f * vDrive + 0.02f;
        }

        // Both channels in the lanes of one Float4 (left in lane 0, right in lane 1).
        const Float4 x (dry[0][i], dry[1][i], 0.0f, 0.0f);
        const Float4 wetShare (vWet);
        auto mixWet = [&x, vWet, wetShare] (Float4 y) { return vWet < 1.0f ? x + (y - x) * wetShare : y; };
        Float4 sum = zero;

        if (useClean)
        {
            const Float4 l1 = cleanLp1.process (x, lpCo);
            const Float4 l2 = cleanLp2.process (l1, lp2Co);
            const Float4 low = l1 + (l2 - l1) * Float4 (vLpSlope);
            const Float4 h1 = cleanHp1.process (low, hpCo);
            const Float4 h2 = cleanHp2.process (h1, hp2Co);
            const Float4 high = h1 + (h2 - h1) * Float4 (vHpSlope);
            sum += mixWet (high * Float4 (vCleanFade)) * Float4 (w[clean]);
        }
        if (useDj)
        {
            const Float4 low = djLp.process (x, lpCo);
            const Float4 high = djHp.process (low, hpCo);
            const Float4 band = djBand.process (high, bandCo);
            const Float4 sat = vDrive > 0.0001f ? koband::dsp::fastTanh (Float4 (bandDrive) * band) / Float4 (bandNorm) : band;
            sum += mixWet (high + (sat - band) * Float4 (vDjBite)) * Float4 (w[dj]);
        }
        if (useLadder)
            sum += mixWet (Float4 (lad[0][i], lad[1][i], 0.0f, 0.0f)) * Float4 (w[ladder]);
        if (useSvf)
            sum += mixWet (svfHp.process (svfLp.process (x, lpCo), hpCo)) * Float4 (w[svf]);
        if (useMs20)
            sum += mixWet (ms20.process (x, ms20Lp, ms20Hp, vMs20Feedback, vMs20Drive)) * Float4 (w[ms20Mode]);
        if (useSem)
            sum += mixWet (semHp.process (semLp.process (x, lpCo), hpCo)) * Float4 (w[sem]);
        if (useComb)
        {
            float y[2] = { 0.0f, 0.0f };
            for (int c = 0; c < chans; ++c)
                y[c] = notch[c].process (x[c], notchTuning, vCombFeedback, satGain, vDrive, vCombAmount);
            sum += Float4 (y[0], y[1], 0.0f, 0.0f) * Float4 (w[comb]);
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
