/*
 * Splits a signal into three bands, moves the gain of each by its own detector and sums them
 * again. Loud bands are turned down and quiet ones lifted. applyCrossovers and setBandSettings
 * fill in the coefficients, then samples go either through process, one channel at a time, or
 * through processStereo, which runs both channels in Float4 lanes. The stereo path works on
 * copies: beginStereo loads them from biquads and bands, and endStereo stores the moving state
 * back, so the two must bracket a run of processStereo calls.
 */
#include "fx/PressMultiband.h"
#include "dsp/FastMath.h"
#include <algorithm>
#include <cmath>

namespace orlam::fx
{
// Returns the band's sample with its gain applied. The detector and the gain are both smoothed in
// dB, and the state carries over from one sample to the next.
float Press::Band::process (float b, float amount) noexcept
{
    // 20 log10 as 20 log10 (2) log2, and below 10^(x / 20) as 2^(x log2 (10) / 20): the forms processStereo
    // computes, so that both give the same samples.
    const float level = 6.0205999f * koband::dsp::fastLog2 (std::max (std::abs (b), 1e-7f));
    envDb = detectorCoef * envDb + (1.0f - detectorCoef) * level;

    // With a threshold of -22, a lower threshold of -34 and slopes of 0.75, an envelope of -10 dB
    // gives -9 dB and one of -50 dB gives +12 dB. At -60 dB the lift would be 19.5 dB, so
    // maxBoostDb holds it at 18. Between the thresholds the target stays 0.
    float target = 0.0f;
    if (envDb > thresholdDb)
        target = -(envDb - thresholdDb) * downSlope * downAmount;
    else if (envDb < lowerThresholdDb)
        target = std::min ((lowerThresholdDb - envDb) * upSlope * upAmount, maxBoostDb);
    // Near silence nothing is lifted, so noise floors and tails are left alone.
    if (envDb < -62.0f)
        target = 0.0f;
    // The amount scales the gain in dB ahead of the smoothing, so a change of amount glides in
    // instead of jumping.
    target *= amount;

    // A falling gain uses the attack, whether a cut deepens or a lift fades; a rising gain uses
    // the release.
    const float c = gainDb > target ? attackCoef : releaseCoef;
    gainDb = c * gainDb + (1.0f - c) * target;
    return b * koband::dsp::fastExp2 (gainDb * 0.16609640f);
}

// Writes coefficients only and leaves the filter states running. The stereo lanes hold copies, so
// they see new values only after the next beginStereo.
void Press::MultibandCompressor::applyCrossovers() noexcept
{
    const double sr = sampleRate > 0.0 ? sampleRate : 48000.0;
    // Kept below half the rate, where the design stays valid: at 48000 the top is 21600 Hz.
    const double fA = std::min (std::max ((double) crossoverLow, 10.0), 0.45 * sr);
    const double fB = std::min (std::max ((double) crossoverHigh, 10.0), 0.45 * sr);

    // Butterworth sections (Q = 1/sqrt 2); two in series make one Linkwitz-Riley filter.
    auto design = [sr] (Biquad& q, double f, bool highPass)
    {
        const double w = 2.0 * 3.141592653589793 * f / sr;
        const double cw = std::cos (w);
        const double alpha = std::sin (w) / std::sqrt (2.0);
        const double a0 = 1.0 + alpha;
        q.a1 = (float) (-2.0 * cw / a0);
        q.a2 = (float) ((1.0 - alpha) / a0);
        if (highPass)
        {
            q.b0 = q.b2 = (float) ((1.0 + cw) / 2.0 / a0);
            q.b1 = (float) (-(1.0 + cw) / a0);
        }
        else
        {
            q.b0 = q.b2 = (float) ((1.0 - cw) / 2.0 / a0);
            q.b1 = (float) ((1.0 - cw) / a0);
        }
    };

    // Each channel owns four sections per group, a low-pass pair followed by a high-pass pair.
    // Sections 0 to 7 form the low crossover.
    for (int i : { 0, 1, 4, 5 })
        design (biquads[i], fA, false);
    for (int i : { 2, 3, 6, 7 })
        design (biquads[i], fA, true);
    // Sections 8 to 15 split mid from high; 16 to 23 repeat that split on the low band for phase
    // compensation.
    for (int i : { 8, 9, 12, 13, 16, 17, 20, 21 })
        design (biquads[i], fB, false);
    for (int i : { 10, 11, 14, 15, 18, 19, 22, 23 })
        design (biquads[i], fB, true);
}

void Press::MultibandCompressor::clearState() noexcept
{
    for (auto& q : biquads)
        q.clear();
    for (auto& b : bands)
        b.clear();
}

// All six bands get the same three coefficients, which beginStereo relies on when it reads them
// from band 0 alone.
void Press::MultibandCompressor::setBandSettings (float attackCoef, float releaseCoef, float detectorCoef) noexcept
{
    struct Row { float thresholdDb, lowerThresholdDb; };
    static constexpr Row rows[3] = { { -22.0f, -34.0f }, { -24.0f, -36.0f }, { -27.0f, -39.0f } };

    for (int i = 0; i < 6; ++i)
    {
        Band& b = bands[i];
        b.attackCoef = attackCoef;
        b.releaseCoef = releaseCoef;
        b.detectorCoef = detectorCoef;
        // Bands run low, mid, high for channel 0, then again for channel 1, so i % 3 picks the
        // row.
        b.thresholdDb = rows[i % 3].thresholdDb;
        b.lowerThresholdDb = rows[i % 3].lowerThresholdDb;
        b.downSlope = b.upSlope = 0.75f;
        b.maxBoostDb = 18.0f;
        b.upAmount = b.downAmount = 1.0f;
    }
}

// The channel must be 0 or 1, as it offsets straight into the arrays.
float Press::MultibandCompressor::process (int channel, float x, float amount) noexcept
{
    Biquad* a = biquads + 4 * channel;       // low crossover
    Biquad* b = biquads + 8 + 4 * channel;   // high crossover
    Biquad* p = biquads + 16 + 4 * channel;  // low band's phase compensation
    Band* band = bands + 3 * channel;

    const float lowRaw = a[1].process (a[0].process (x));
    const float rest = a[3].process (a[2].process (x));
    const float mid = b[1].process (b[0].process (rest));
    const float high = b[3].process (b[2].process (rest));
    // Mid and high together carry the phase shift of the high crossover. Summing both branches of
    // the same split gives low that shift too; without it the bands would not add up flat.
    const float low = p[1].process (p[0].process (lowRaw)) + p[3].process (p[2].process (lowRaw));

    return band[0].process (low, amount) + band[1].process (mid, amount) + band[2].process (high, amount);
}
void Press::MultibandCompressor::beginStereo() noexcept
{
    for (int s = 0; s < 6; ++s)
    {
        auto& l = steps[s];
        const Biquad* q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = &biquads[laneBiquads[s][k]];
        l.b0 = Float4 (q[0]->b0, q[1]->b0, q[2]->b0, q[3]->b0);
        l.b1 = Float4 (q[0]->b1, q[1]->b1, q[2]->b1, q[3]->b1);
        l.b2 = Float4 (q[0]->b2, q[1]->b2, q[2]->b2, q[3]->b2);
        l.a1 = Float4 (q[0]->a1, q[1]->a1, q[2]->a1, q[3]->a1);
        l.a2 = Float4 (q[0]->a2, q[1]->a2, q[2]->a2, q[3]->a2);
        l.s1 = Float4 (q[0]->s1, q[1]->s1, q[2]->s1, q[3]->s1);
        l.s2 = Float4 (q[0]->s2, q[1]->s2, q[2]->s2, q[3]->s2);
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        const Band* b = bands + 3 * ch;
        auto& l = bandLanes[ch];
        // The fourth lane is filler: its input is 0 and its output is never summed.
        l.envDb = Float4 (b[0].envDb, b[1].envDb, b[2].envDb, -100.0f);
        l.gainDb = Float4 (b[0].gainDb, b[1].gainDb, b[2].gainDb, 0.0f);
        l.threshold = Float4 (b[0].thresholdDb, b[1].thresholdDb, b[2].thresholdDb, 0.0f);
        l.lowerThreshold = Float4 (b[0].lowerThresholdDb, b[1].lowerThresholdDb, b[2].lowerThresholdDb, 0.0f);
        l.downSlope = Float4 (b[0].downSlope, b[1].downSlope, b[2].downSlope, 0.0f);
        l.downAmount = Float4 (b[0].downAmount, b[1].downAmount, b[2].downAmount, 0.0f);
        l.upSlope = Float4 (b[0].upSlope, b[1].upSlope, b[2].upSlope, 0.0f);
        l.upAmount = Float4 (b[0].upAmount, b[1].upAmount, b[2].upAmount, 0.0f);
        l.maxBoost = Float4 (b[0].maxBoostDb, b[1].maxBoostDb, b[2].maxBoostDb, 0.0f);
    }
    attack = Float4 (bands[0].attackCoef);
    release = Float4 (bands[0].releaseCoef);
    detector = Float4 (bands[0].detectorCoef);
}

// Only filter states, envelopes and gains go back, since processStereo changes nothing else.
void Press::MultibandCompressor::endStereo() noexcept
{
    for (int s = 0; s < 6; ++s)
    {
        alignas (16) float s1[4], s2[4];
        steps[s].s1.store (s1);
        steps[s].s2.store (s2);
        for (int k = 0; k < 4; ++k)
        {
            biquads[laneBiquads[s][k]].s1 = s1[k];
            biquads[laneBiquads[s][k]].s2 = s2[k];
        }
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        alignas (16) float env[4], gain[4];
        bandLanes[ch].envDb.store (env);
        bandLanes[ch].gainDb.store (gain);
        for (int k = 0; k < 3; ++k)
        {
            bands[3 * ch + k].envDb = env[k];
            bands[3 * ch + k].gainDb = gain[k];
        }
    }
}

void Press::MultibandCompressor::processStereo (float left, float right, float amount, float& wetLeft, float& wetRight) noexcept
{
    using koband::dsp::select;
    using koband::dsp::shuffle;

    // The split, step by step: (lowRaw, rest) of each channel, then (mid, high) and the low band's two
    // all-pass branches.
    const Float4 first = steps[1].process (steps[0].process (Float4 (left, left, right, right)));
    // Lanes 0 and 1 take rest and become mid and high; lanes 2 and 3 take lowRaw and become the
    // two all-pass branches.
    const Float4 splitL = steps[4].process (steps[2].process (shuffle<1, 1, 0, 0> (first)));
    const Float4 splitR = steps[5].process (steps[3].process (shuffle<3, 3, 2, 2> (first)));

    auto run = [this, amount] (BandLanes& l, Float4 band)
    {
        const Float4 level = Float4 (6.0205999f) * koband::dsp::fastLog2 (koband::dsp::max (koband::dsp::abs (band), Float4 (1e-7f)));
        l.envDb = detector * l.envDb + (Float4 (1.0f) - detector) * level;
        // Flipping the sign bit negates the overshoot, as the minus does in Band::process.
        const Float4 signBit = koband::dsp::asFloat (koband::dsp::Int4 ((int32_t) 0x80000000u));
        const Float4 down = ((l.envDb - l.threshold) ^ signBit) * l.downSlope * l.downAmount;
        const Float4 up = koband::dsp::min ((l.lowerThreshold - l.envDb) * l.upSlope * l.upAmount, l.maxBoost);
        // Both candidates are computed for every lane and the nested select picks one, matching
        // the if and else if of Band::process.
        Float4 target = select (l.envDb > l.threshold, down, select (l.envDb < l.lowerThreshold, up, Float4 (0.0f)));
        target = select (l.envDb < Float4 (-62.0f), Float4 (0.0f), target) * Float4 (amount);
        const Float4 c = select (l.gainDb > target, attack, release);
        l.gainDb = c * l.gainDb + (Float4 (1.0f) - c) * target;
        alignas (16) float out[4];
        (band * koband::dsp::fastExp2 (l.gainDb * Float4 (0.16609640f))).store (out); // 10^(gainDb / 20)
        return out[0] + out[1] + out[2];
    };

    // Bands (low, mid, high): low is the sum of the two all-pass branches.
    alignas (16) float l[4], r[4];
    splitL.store (l);
    splitR.store (r);
    wetLeft = run (bandLanes[0], Float4 (l[2] + l[3], l[0], l[1], 0.0f));
    wetRight = run (bandLanes[1], Float4 (r[2] + r[3], r[0], r[1], 0.0f));
}
} // namespace orlam::fx
