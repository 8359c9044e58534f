/*
 * Filters one channel through a feed-forward comb, a feedback comb and a notch that follow one
 * moving frequency. prepare() has to run first, since it sizes the two rings and sets the masks
 * that tune() and process() index with. tune() turns a frequency into a delay and coefficients;
 * process() applies them to one sample and carries the rings, write positions and filter states on
 * to the next.
 */
#include "fx/SweepMovingNotch.h"
#include "dsp/FastMath.h"
#include <algorithm>
#include <cmath>

namespace orlam::fx
{
void Sweep::MovingNotch::prepare (double rate, int maxDelaySamples)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;

    // With maxDelaySamples 100 the loop stops at 128, the first power of two not below 104. A
    // power of two lets size - 1 serve as the wrap mask.
    int size = 8;
    while (size < maxDelaySamples + 4)
        size *= 2;

    inputRing.assign ((size_t) size, 0.0f);
    combRing.assign ((size_t) size, 0.0f);
    inputMask = combMask = size - 1;
    inputWrite = combWrite = 0;

    // One-pole low-pass at 150 Hz that splits the low end off the fed-back signal.
    lowCoef = 1.0f - std::exp (-2.0f * 3.14159265f * 150.0f / (float) sampleRate);

    notchIc1 = notchIc2 = lowState = 0.0f;
}

void Sweep::MovingNotch::clear() noexcept
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (combRing.begin(), combRing.end(), 0.0f);
    inputWrite = combWrite = 0;
    notchIc1 = notchIc2 = lowState = 0.0f;
}

Sweep::NotchTuning Sweep::MovingNotch::tune (double f, float kNotch) const noexcept
{
    NotchTuning t;

    // Half a period of f, at least 2 samples and never past the ring.
    const auto delay = static_cast<float> (sampleRate / (2.0 * f));
    // The tap one sample beyond the whole delay is read too, so the cap leaves room for it: in a
    // ring of 128 the longest delay is 126 and the farthest read 127 back.
    const float d = delay < 2.0f ? 2.0f : std::min ((float) (inputMask + 1 - 2), delay);
    t.di = (int) d;
    t.fr = d - (float) t.di;

    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double fc = std::min (f, 0.45 * rate);
    const double g = std::tan (3.141592653589793 * fc / rate);
    const double a1 = 1.0 / (1.0 + g * (g + (double) kNotch));
    t.k = kNotch;
    t.a1 = (float) a1;
    t.a2 = (float) (a1 * g);
    t.a3 = (float) (a1 * g * g);
    return t;
}

float Sweep::MovingNotch::process (float x, const NotchTuning& t, float fbGain, float satGain, float drive,
                                   float amount) noexcept
{
    float* const in = inputRing.data();
    float* const comb = combRing.data();

    // Feed-forward taps half a period back, read before this sample is written.
    const float p0 = in[(inputWrite - t.di) & inputMask];
    const float p1 = in[(inputWrite - t.di - 1) & inputMask];
    in[inputWrite & inputMask] = x;
    // The positions stay inside the ring so that they never overflow in a long session.
    inputWrite = (inputWrite + 1) & inputMask;

    const float q0 = comb[(combWrite - t.di) & combMask];
    const float q1 = comb[(combWrite - t.di - 1) & combMask];
    const float fd = q0 + (q1 - q0) * t.fr;

    lowState = lowState + (fd - lowState) * lowCoef;
    float hf = fd - lowState;
    if (drive > 0.0001f)
        hf = koband::dsp::fastTanh (hf * satGain) / satGain;

    // 0.5263158 is 1 / 1.9, so a sample and its 0.9 echo in phase come out at unity gain before
    // the feedback is added.
    const float v = (x + 0.9f * (p0 + (p1 - p0) * t.fr)) * 0.5263158f + hf * fbGain;
    comb[combWrite & combMask] = v;
    combWrite = (combWrite + 1) & combMask;

    notchA1 = t.a1;
    notchA2 = t.a2;
    notchA3 = t.a3;
    notchK = t.k;

    const float r = v - notchIc2;
    const float band = notchA1 * notchIc1 + notchA2 * r;
    const float low = notchIc2 + notchA2 * notchIc1 + notchA3 * r;
    notchIc1 = 2.0f * band - notchIc1;
    notchIc2 = 2.0f * low - notchIc2;
    const float notchOut = v - notchK * band;

    return x + (notchOut - x) * amount;
}
} // namespace orlam::fx
