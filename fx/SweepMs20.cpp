#include "fx/SweepMs20.h"
#include "dsp/FastMath.h"
#include <algorithm>
#include <cmath>

namespace orlam::fx
{
Sweep::Ms20Tuning Sweep::Ms20Tuning::make (double sampleRate, float cutoffHz, float k) noexcept
{
    const double fc = std::min (std::max ((double) cutoffHz, 5.0), 0.45 * sampleRate);
    const auto t = static_cast<float> (std::tan (3.141592653589793 * fc / sampleRate));
    Ms20Tuning tuning;
    tuning.g = t / (1.0f + t);
    tuning.oneMinusG = 1.0f - tuning.g;
    tuning.loopNorm = 1.0f / (1.0f - k * tuning.g * tuning.oneMinusG);
    return tuning;
}

float Sweep::Ms20State::process (float x, const Ms20Tuning& lp, const Ms20Tuning& hp, float k, float drv) noexcept
{
    const bool saturate = drv > 0.03f;

    // Low-pass section: input one-pole, then a one-pole whose output is high-passed and fed back.
    const float G = lp.g, oneMinusG = lp.oneMinusG;
    const float w = (x - lowIn) * G;
    const float l = lowIn + w;
    lowIn = l + w;

    float fb = ((lowOut * oneMinusG * oneMinusG - lowLoop * oneMinusG) * k + l) * lp.loopNorm - l;
    if (saturate)
        fb = koband::dsp::fastTanh (fb * drv) / drv;

    const float a = (l + fb - lowOut) * G;
    const float y = lowOut + a;
    const float b = (y - lowLoop) * G;
    lowLoop = lowLoop + 2.0f * b;
    lowOut = y + a;

    // High-pass section: input one-pole high-pass, then a high-pass whose low-passed output is fed back.
    const float H = hp.g, oneMinusH = hp.oneMinusG;
    const float c = (y - highIn) * H;
    const float lc = highIn + c;
    highIn = lc + c;
    const float h = y - lc;

    float fb2 = ((highLoop * oneMinusH - highOut * H * oneMinusH) * k + h) * hp.loopNorm - h;
    if (saturate)
        fb2 = koband::dsp::fastTanh (fb2 * drv) / drv;

    const float u = h + fb2;
    const float d = (u - highOut) * H;
    const float lo = highOut + d;
    const float out = u - lo;
    const float e = (out - highLoop) * H;
    highLoop = highLoop + 2.0f * e;
    highOut = lo + d;
    return out;
}
} // namespace orlam::fx
