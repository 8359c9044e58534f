/*
 * Turns the strip's press settings into a level-dependent gain and then a soft clip, working in
 * place on at most two channels. Each call to process derives the block's coefficients and ramp
 * targets first, then runs sample by sample: detector, gain, make-up, clipper, dry blend. Modes
 * other than Multi share one mean-square detector and one gain for both channels, while Multi
 * hands the samples to the multiband member. Envelopes and ramps carry over between blocks, so
 * prepare has to run first to give them a sample rate.
 */
#include "fx/DynamicsDsp.h"
#include "dsp/FastMath.h"
#include <algorithm>
#include <cmath>

namespace orlam::fx
{
namespace
{
constexpr int multiMode = 3;

// The fast and slow release times count only where dualRelease is set; a single release takes a
// fixed 300 ms in process instead.
struct ModeTimes
{
    float detectorMs, kneeDb, ratio, attackMs, fastMs, slowMs;
    bool dualRelease;
};

// Drum, Glue, Vocal (every other value), Multi (times only).
const ModeTimes& modeTimes (int mode) noexcept
{
    static constexpr ModeTimes drum { 5.0f, 2.0f, 4.0f, 30.0f, 0.0f, 0.0f, false };
    static constexpr ModeTimes glue { 10.0f, 10.0f, 4.0f, 30.0f, 100.0f, 1200.0f, true };
    static constexpr ModeTimes vocal { 20.0f, 16.0f, 3.0f, 10.0f, 60.0f, 2500.0f, true };
    static constexpr ModeTimes multi { 10.0f, 0.0f, 1.0f, 30.0f, 0.0f, 0.0f, false };
    switch (mode)
    {
        case 0: return drum;
        case 1: return glue;
        case multiMode: return multi;
        default: return vocal;
    }
}
} // namespace

// The slope s is the share of each dB of overshoot that is removed: 0.75 at ratio 4. Inside the
// knee a parabola meets both straight parts without a step. With k = 10 and ratio 4, x = 0 gives
// 0.75 * 25 / 20 = 0.94 dB, and x = 5 gives 3.75 dB from either branch.
float DynamicsDsp::staticCurve (float x, float k, float ratio) noexcept
{
    const float s = 1.0f - 1.0f / std::max (ratio, 1.0f);
    if (k > 0.0f && x > -k / 2.0f && x < k / 2.0f)
    {
        const float over = x + k / 2.0f;
        return s * over * over / (2.0f * k);
    }
    return x > 0.0f ? s * x : 0.0f;
}

void DynamicsDsp::prepare (double rate, int, int)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    multiband.sampleRate = sampleRate;
    multiband.crossoverLow = 120.0f;
    multiband.crossoverHigh = 2500.0f;
    multiband.applyCrossovers();

    makeup.reset (sampleRate, 0.05);
    makeup.setCurrentAndTargetValue (1.0f);
    mix.reset (sampleRate, 0.02);
    mix.setCurrentAndTargetValue (1.0f);
    multiAmount.reset (sampleRate, 0.05);
    // Starting from zero lets the Multi amount glide in over 50 ms instead of jumping.
    multiAmount.setCurrentAndTargetValue (0.0f);

    reset();
}

void DynamicsDsp::reset()
{
    grDb = grFastDb = grSlowDb = meanSquare = 0.0f;
    multiband.clearState();
}

void DynamicsDsp::process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params)
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (n <= 0 || numChannels <= 0)
        return;
    const bool stereo = numChannels >= 2;

    // Settings of the block.
    const float ceiling = std::pow (10.0f, (params.outClipOn ? -0.3f : 24.0f) / 20.0f);
    // Knee and span add up to the ceiling, so the curved part approaches the ceiling from below.
    // With the clip on, the ceiling is 0.966 and samples up to 0.628 pass unchanged.
    const float knee = 0.65f * ceiling;
    const float span = 0.35f * ceiling;
    const int mode = params.pressMode;
    const bool isMulti = mode == multiMode;
    const ModeTimes& times = modeTimes (mode);
    const float amount = std::clamp (params.pressAmount, 0.0f, 1.0f);
    const float thresholdDb = -40.0f * amount;

    // One-pole coefficient for a time constant in ms: 30 ms at 48 kHz gives exp(-1/1440), about
    // 0.9993. The lower bound of 0.01 ms keeps a time of 0 from dividing by zero.
    auto coef = [this] (float ms) { return (float) std::exp (-1.0 / (std::max ((double) ms, 0.01) * 0.001 * sampleRate)); };
    const float attack = coef (times.attackMs);
    const float release = coef (300.0f);
    const float fast = coef (times.fastMs);
    const float slow = coef (times.slowMs);
    const float detector = coef (times.detectorMs);

    // Make-up: the reduction a -6 dB level would get, so a loud hit keeps about its level.
    const float makeupDb = isMulti ? 0.0f
                                   : std::clamp (staticCurve (-6.0f - thresholdDb, times.kneeDb, times.ratio), 0.0f, 24.0f);
    makeup.setTargetValue (std::pow (10.0f, makeupDb / 20.0f));
    mix.setTargetValue (std::clamp (params.pressMix, 0.0f, 1.0f));
    multiAmount.setTargetValue (isMulti ? amount : 0.0f);

    // State left from before a spell in the other kind of compressor is stale, so it is cleared on
    // the way in. Changes among the broadband modes keep their envelopes.
    if (mode != lastMode)
    {
        if (isMulti)
            multiband.clearState();
        else if (lastMode == multiMode)
            grDb = grFastDb = grSlowDb = meanSquare = 0.0f;
        lastMode = mode;
    }

    // The cap keeps the upper crossover below half the rate; it takes effect at rates under about
    // 5.6 kHz.
    const float highCrossover = (float) std::min (2500.0, 0.45 * multiband.sampleRate);
    if (std::abs (multiband.crossoverLow - 120.0f) >= 0.01f || std::abs (multiband.crossoverHigh - highCrossover) >= 0.01f)
    {
        multiband.crossoverLow = 120.0f;
        multiband.crossoverHigh = highCrossover;
        multiband.applyCrossovers();
    }

    if (isMulti)
        multiband.setBandSettings (attack, release, detector);

    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;

    auto softClip = [knee, span, ceiling] (float y)
    {
        const float a = std::abs (y);
        if (a <= knee)
            return y;
        const float limited = span <= 1e-6f ? std::min (ceiling, a) : knee + span * koband::dsp::fastTanh ((a - knee) / span);
        return std::copysign (limited, y);
    };

    const bool multiStereo = isMulti && stereo;
    if (multiStereo)
        multiband.beginStereo();

    for (int i = 0; i < n; ++i)
    {
        const float vMakeup = makeup.getNextValue();
        const float vMix = mix.getNextValue();
        const float vAmount = multiAmount.getNextValue();

        const float L = left[i];
        const float R = stereo ? right[i] : 0.0f;
        float wetL, wetR;

        if (! isMulti)
        {
            // Averaging the channels' power gives a stereo pair of equal signals the same level as
            // the mono signal. The one gain that results keeps the stereo balance.
            const float p = stereo ? (L * L + R * R) / 2.0f : L * L;
            meanSquare = detector * meanSquare + (1.0f - detector) * p;
            const float level = meanSquare > 0.0f ? std::max (20.0f * std::log10 (std::sqrt (meanSquare)), -100.0f) : -100.0f;
            const float target = staticCurve (level - thresholdDb, times.kneeDb, times.ratio);

            if (! times.dualRelease)
            {
                const float c = grDb < target ? attack : release;
                grDb = c * grDb + (1.0f - c) * target;
                // The halves follow along so that a switch to a dual-release mode continues from
                // the same total reduction.
                grFastDb = grSlowDb = grDb / 2.0f;
            }
            else
            {
                // Two halves: a fast release for transients and a slow one for the body.
                const float half = target / 2.0f;
                // Each half picks its own direction. When a 12 dB reduction ends in Glue, after
                // 100 ms the fast half has dropped from 6 to about 2.2 dB and the slow one to
                // about 5.5.
                const float cf = grFastDb < half ? attack : fast;
                grFastDb = cf * grFastDb + (1.0f - cf) * half;
                const float cs = grSlowDb < half ? attack : slow;
                grSlowDb = cs * grSlowDb + (1.0f - cs) * half;
                grDb = grFastDb + grSlowDb;
            }

            const float gain = grDb < 100.0f ? std::pow (10.0f, -grDb / 20.0f) : 0.0f;
            wetL = L * gain;
            wetR = R * gain;
        }
        else if (multiStereo)
        {
            multiband.processStereo (L, R, vAmount, wetL, wetR);
        }
        else
        {
            wetL = multiband.process (0, L, vAmount);
            wetR = 0.0f;
        }

        // L was read before this write, so the dry share is the untouched input. Only the wet
        // share passes the make-up and the clipper.
        left[i] = softClip (wetL * vMakeup) * vMix + L * (1.0f - vMix);
        if (stereo)
            right[i] = softClip (wetR * vMakeup) * vMix + R * (1.0f - vMix);
    }

    if (multiStereo)
        multiband.endStereo();
}
} // namespace orlam::fx
