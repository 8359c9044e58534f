#include "fx/PressMultiband.h"
#include <algorithm>
#include <cmath>

namespace orlam::fx
{
float Press::Band::process (float b, float amount) noexcept
{
    const float level = 20.0f * std::log10 (std::max (std::abs (b), 1e-7f));
    envDb = detectorCoef * envDb + (1.0f - detectorCoef) * level;

    float target = 0.0f;
    if (envDb > thresholdDb)
        target = -(envDb - thresholdDb) * downSlope * downAmount;
    else if (envDb < lowerThresholdDb)
        target = std::min ((lowerThresholdDb - envDb) * upSlope * upAmount, maxBoostDb);
    // Near silence nothing is lifted, so noise floors and tails are left alone.
    if (envDb < -62.0f)
        target = 0.0f;
    target *= amount;

    const float c = gainDb > target ? attackCoef : releaseCoef;
    gainDb = c * gainDb + (1.0f - c) * target;
    return b * std::pow (10.0f, gainDb / 20.0f);
}

void Press::MultibandCompressor::applyCrossovers() noexcept
{
    const double sr = sampleRate > 0.0 ? sampleRate : 48000.0;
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

    for (int i : { 0, 1, 4, 5 })
        design (biquads[i], fA, false);
    for (int i : { 2, 3, 6, 7 })
        design (biquads[i], fA, true);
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
        b.thresholdDb = rows[i % 3].thresholdDb;
        b.lowerThresholdDb = rows[i % 3].lowerThresholdDb;
        b.downSlope = b.upSlope = 0.75f;
        b.maxBoostDb = 18.0f;
        b.upAmount = b.downAmount = 1.0f;
    }
}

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
    const float low = p[1].process (p[0].process (lowRaw)) + p[3].process (p[2].process (lowRaw));

    return band[0].process (low, amount) + band[1].process (mid, amount) + band[2].process (high, amount);
}
} // namespace orlam::fx
