#include "fx/FilterDsp.h"
#include "dsp/FastMath.h"
#include <limits>
#include <algorithm>
#include <cmath>

namespace orlam::fx
{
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

    for (auto& s : ms20)
    {
        s.sampleRate = sampleRate;
        s.clear();
    }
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
    for (auto& s : ms20)
        s.clear();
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
        case ms20Mode: ms20[0].clear(); ms20[1].clear(); break;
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

    const bool useClean = active[clean], useDj = active[dj], useLadder = active[ladder], useSvf = active[svf],
               useMs20 = active[ms20Mode], useSem = active[sem], useComb = active[comb];
    const bool needLp = useClean || useDj || useSvf || useSem;
    const bool bandOnLow = down > 0.0f;

    // The tangents of the cutoffs change only while the cutoffs glide: each is kept with the value it was
    // worked out for.
    float keyLpHz = std::numeric_limits<float>::quiet_NaN(), keyHpHz = keyLpHz, keyMs20LpHz = keyLpHz,
          keyMs20HpHz = keyLpHz, keyMs20K = keyLpHz;
    float gLpKept = 0.0f, gHpKept = 0.0f, keyBandDrive = keyLpHz, bandNormKept = 1.0f;
    Sweep::Ms20Tuning ms20LpKept, ms20HpKept;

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
        Sweep::TptCoefficients lpCo, hpCo, lp2Co, hp2Co, bandCo;
        if (needLp)
        {
            if (! (vLpHz == keyLpHz))
            {
                gLpKept = Sweep::TptCoefficients::prewarp (sampleRate, vLpHz);
                keyLpHz = vLpHz;
            }
            if (! (vHpHz == keyHpHz))
            {
                gHpKept = Sweep::TptCoefficients::prewarp (sampleRate, vHpHz);
                keyHpHz = vHpHz;
            }
            const float gLp = gLpKept, gHp = gHpKept;
            lpCo = Sweep::TptCoefficients::make (gLp, vLpQ);
            hpCo = Sweep::TptCoefficients::make (gHp, vHpQ);
            if (useClean)
            {
                lp2Co = Sweep::TptCoefficients::make (gLp, baseQ);
                hp2Co = Sweep::TptCoefficients::make (gHp, baseQ);
            }
            if (useDj)
                bandCo = Sweep::TptCoefficients::make (bandOnLow ? gLp : gHp, 1.5f);
        }

        const float bandDrive = 1.0f + 6.0f * vDrive;
        if (useDj && ! (bandDrive == keyBandDrive))
        {
            bandNormKept = std::tanh (bandDrive);
            keyBandDrive = bandDrive;
        }
        const float bandNorm = useDj ? bandNormKept : 1.0f;

        Sweep::Ms20Tuning ms20Lp, ms20Hp;
        if (useMs20)
        {
            if (! (vLpHz == keyMs20LpHz && vHpHz == keyMs20HpHz && vMs20Feedback == keyMs20K))
            {
                ms20LpKept = Sweep::Ms20Tuning::make (sampleRate, vLpHz, vMs20Feedback);
                ms20HpKept = Sweep::Ms20Tuning::make (sampleRate, vHpHz, vMs20Feedback);
                keyMs20LpHz = vLpHz;
                keyMs20HpHz = vHpHz;
                keyMs20K = vMs20Feedback;
            }
            ms20Lp = ms20LpKept;
            ms20Hp = ms20HpKept;
        }

        Sweep::NotchTuning notchTuning;
        float satGain = 0.0f;
        if (useComb)
        {
            notchTuning = notch[0].tune (std::max ((double) vCombHz, 20.0), 1.0f / std::max (vCombQ, 0.05f));
            satGain = 6.0f * vDrive + 0.02f;
        }

        for (int c = 0; c < chans; ++c)
        {
            const float x = dry[c][i];
            auto mixWet = [x, vWet] (float y) { return vWet < 1.0f ? x + (y - x) * vWet : y; };
            float sum = 0.0f;

            if (useClean)
            {
                const float l1 = cleanLp1.processSample (c, x, lpCo);
                const float l2 = cleanLp2.processSample (c, l1, lp2Co);
                const float low = l1 + (l2 - l1) * vLpSlope;
                const float h1 = cleanHp1.processSample (c, low, hpCo);
                const float h2 = cleanHp2.processSample (c, h1, hp2Co);
                const float high = h1 + (h2 - h1) * vHpSlope;
                sum += mixWet (high * vCleanFade) * w[clean];
            }
            if (useDj)
            {
                const float low = djLp.processSample (c, x, lpCo);
                const float high = djHp.processSample (c, low, hpCo);
                const float band = djBand.processSample (c, high, bandCo);
                const float sat = vDrive > 0.0001f ? koband::dsp::fastTanh (bandDrive * band) / bandNorm : band;
                sum += mixWet (high + (sat - band) * vDjBite) * w[dj];
            }
            if (useLadder)
                sum += mixWet (lad[c][i]) * w[ladder];
            if (useSvf)
                sum += mixWet (svfHp.processSample (c, svfLp.processSample (c, x, lpCo), hpCo)) * w[svf];
            if (useMs20)
                sum += mixWet (ms20[c].process (x, ms20Lp, ms20Hp, vMs20Feedback, vMs20Drive)) * w[ms20Mode];
            if (useSem)
                sum += mixWet (semHp.processSample (c, semLp.processSample (c, x, lpCo), hpCo)) * w[sem];
            if (useComb)
                sum += notch[c].process (x, notchTuning, vCombFeedback, satGain, vDrive, vCombAmount) * w[comb];

            out[c][i] = sum;
        }
    }
}
} // namespace orlam::fx
