#include "fx/MotionStage.h"
#include <algorithm>
#include <cmath>

namespace tovra::fx
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double pi = 3.14159265358979323846;

inline float clampf (float x, float lo, float hi) noexcept { return std::min (hi, std::max (lo, x)); }
inline double frac (double x) noexcept { return x - std::floor (x); }

// Triangle oscillator: -1 at 0, +1 at 0.5.
inline float triangle (double f) noexcept { return (float) (1.0 - 4.0 * std::abs (f - 0.5)); }

inline float onePoleG (double hz, double rate) noexcept
{
    const auto g = (float) std::tan (pi * hz / rate);
    return g / (1.0f + g);
}
} // namespace

void MotionStage::Slot::clearState() noexcept
{
    left.clear();
    right.clear();
    for (int c = 0; c < 2; ++c)
    {
        dcState[c] = fbHighPassState[c] = fbLowPassState[c] = fbState[c] = 0.0f;
        std::fill (std::begin (allPassState[c]), std::end (allPassState[c]), 0.0f);
    }
}

MotionStage::MotionStage()
{
    slots[0].configured = slots[1].configured = true;
    slots[0].mode = slots[1].mode = 0;
}

void MotionStage::prepare (double rate, int)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    const int n = (int) std::ceil (0.15 * sampleRate);
    for (auto* ring : { &slots[0].left, &slots[0].right, &slots[1].left, &slots[1].right, &historyLeft, &historyRight })
        ring->setSize (n + 16);
    maxDelay = (float) (n + 8);

    crossfadeStep = (float) (1.0 / (0.02 * sampleRate));
    dcG = (float) std::tan (pi * std::min (35.0, 0.49 * sampleRate) / sampleRate);
    lockCoef = 1.0 - std::exp (-1.0 / (0.005 * sampleRate));

    auto coefFor = [this] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate))); };
    rateSmoother.coef = coefFor (0.01);
    depthSmoother.coef = coefFor (0.01);
    feedbackSmoother.coef = coefFor (0.01);
    pitchSmoother1.coef = coefFor (0.004);
    pitchSmoother2.coef = coefFor (0.004);
    mixSmoother.coef = coefFor (0.02);

    reset();
}

void MotionStage::reset() noexcept
{
    for (auto& slot : slots)
    {
        slot.clearState();
        slot.fbFade = 1.0f;
    }
    historyLeft.clear();
    historyRight.clear();
    slots[0].configured = false;
    slots[1].configured = true;
    slots[1].mode = 0;
    current = 0;
    crossfading = false;
    crossfadePos = 0.0f;
    lockPrimed = false;
    phase = phase2 = 0.0;
    for (auto* s : { &rateSmoother, &depthSmoother, &feedbackSmoother, &pitchSmoother1, &pitchSmoother2, &mixSmoother })
        s->primed = false;
}

size_t MotionStage::memoryBytes() const noexcept
{
    return slots[0].left.bytes() + slots[0].right.bytes() + slots[1].left.bytes() + slots[1].right.bytes()
         + historyLeft.bytes() + historyRight.bytes();
}

float MotionStage::readDelay (const Ring& ring, float delay) const noexcept
{
    // `delay` samples before the input about to be written: ages i - 2 .. i + 1 around i = trunc(delay).
    const int i = (int) delay;
    return ring.readCubic (i - 1, delay - (float) i);
}

void MotionStage::process (juce::AudioBuffer<float>& buffer, const MotionParams& params) noexcept
{
    if (! params.motionOn || buffer.getNumChannels() < 2)
    {
        active = false;
        return;
    }

    if (! active)
    {
        reset();
        active = true;
    }

    const int mode = std::min (2, std::max (0, params.motionMode));
    Slot& heard = slots[current];
    Slot& other = slots[1 - current];

    if (! heard.configured)
    {
        heard.mode = mode;
        heard.configured = true;
    }
    else if (crossfading)
    {
        other.mode = mode;
        other.configured = true;
    }
    else if (mode != heard.mode)
    {
        // The incoming slot starts from the shared input history, with its feedback faded in.
        other.clearState();
        other.left.copyFrom (historyLeft);
        other.right.copyFrom (historyRight);
        other.fbFade = 0.0f;
        other.mode = mode;
        other.configured = true;
        crossfadePos = 0.0f;
        crossfading = true;
    }

    const float rateTarget = clampf (params.motionRateHz, 0.01f, 20.0f);
    const float depthTarget = clampf (params.motionDepth, 0.0f, 1.0f);
    const float feedbackTarget = clampf (params.motionFeedback, -0.95f, 0.95f);
    const float mixTarget = clampf (params.motionMix, 0.0f, 1.0f);
    const float trackedHz = clampf (params.motionBaseHz > 0.0f ? 2.0f * params.motionBaseHz : 440.0f, 5.0f, 20000.0f);
    const float pitchTarget = std::log2 (trackedHz);
    const bool locked = params.motionPhase >= 0.0;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const int n = buffer.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        Ctl ctl;
        const float rate = rateSmoother.advance (rateTarget);
        ctl.depth = depthSmoother.advance (depthTarget);
        ctl.feedback = feedbackSmoother.advance (feedbackTarget);
        ctl.mix = mixSmoother.advance (mixTarget);
        ctl.pitchHz = std::exp2 (pitchSmoother2.advance (pitchSmoother1.advance (pitchTarget)));

        if (locked)
        {
            if (! lockPrimed)
            {
                lockedPhase = params.motionPhase;
                lockPrimed = true;
            }
            lockedPhase += (params.motionPhase - lockedPhase) * lockCoef;
            phase = lockedPhase;
        }
        else
        {
            lockPrimed = false;
            phase = frac (phase + rate / sampleRate);
        }
        phase2 = frac (phase2 + (0.5 * rate + 5.0) / sampleRate);
        ctl.phase = phase;
        ctl.phase2 = phase2;

        const float inL = left[i], inR = right[i];
        float outL, outR;
        render (slots[current], inL, inR, ctl, outL, outR);

        if (crossfading)
        {
            float bL, bR;
            render (slots[1 - current], inL, inR, ctl, bL, bR);
            const float p = crossfadePos;
            crossfadePos += crossfadeStep;
            if (crossfadePos >= 1.0f)
            {
                current = 1 - current;
                crossfading = false;
            }
            outL += (bL - outL) * p;
            outR += (bR - outR) * p;
        }

        historyLeft.push (inL);
        historyRight.push (inR);
        left[i] = outL;
        right[i] = outR;
    }
}

void MotionStage::render (Slot& slot, float inL, float inR, const Ctl& ctl, float& outL, float& outR) noexcept
{
    slot.fbFade = std::min (1.0f, slot.fbFade + crossfadeStep);

    if (slot.mode == 2)
    {
        const float in[2] = { inL, inR };
        float out[2];
        const Ring* history[2] = { &historyLeft, &historyRight };
        const auto ms = (float) (0.001 * sampleRate);
        for (int c = 0; c < 2; ++c)
        {
            const double offset = c == 0 ? 0.0 : 0.25;
            float wet = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                // Wrapped in double first, the phases keep full precision in single-precision sines.
                const double tapPhase = offset + k / 3.0;
                const float slow = std::sin ((float) (twoPi * frac (ctl.phase + tapPhase)));
                const float fast = std::sin ((float) (twoPi * frac (ctl.phase2 + tapPhase)));
                const float delayMs = 12.0f + 2.5f * ctl.depth * slow + 0.2f * ctl.depth * fast;
                const float d = clampf (delayMs * ms, 2.0f, maxDelay);
                wet += readDelay (*history[c], d);
            }
            out[c] = wet / 3.0f;
        }
        const float angle = ctl.mix * (float) (pi * 0.5);
        const float wetGain = std::sin (angle), dryGain = std::cos (angle);
        outL = out[0] * wetGain + inL * dryGain;
        outR = out[1] * wetGain + inR * dryGain;
        return;
    }

    const float lfoL = triangle (frac (ctl.phase));
    const float lfoR = triangle (frac (ctl.phase + 0.25));
    if (slot.mode == 0)
    {
        outL = renderJet (slot, 0, inL, lfoL, ctl);
        outR = renderJet (slot, 1, inR, lfoR, ctl);
    }
    else
    {
        outL = renderPhase (slot, 0, inL, lfoL, ctl);
        outR = renderPhase (slot, 1, inR, lfoR, ctl);
    }
}

float MotionStage::renderJet (Slot& slot, int channel, float x, float lfo, const Ctl& ctl) noexcept
{
    const float sr = (float) sampleRate;
    const float f = ctl.pitchHz < 15.0f ? 15.0f : std::min (0.45f * sr, ctl.pitchHz);
    const float period = sr / f;
    const float longest = period * std::exp2 (ctl.depth);
    const float shortest = period * std::exp2 (-ctl.depth);
    const float delay = clampf (longest + (lfo + 1.0f) * 0.5f * (shortest - longest), 2.0f, maxDelay);

    Ring& ring = channel == 0 ? slot.left : slot.right;
    const float y = readDelay (ring, delay);

    // 35 Hz high-pass in the loop, so the comb's feedback cannot hold a DC offset.
    const float g = dcG / (1.0f + dcG);
    const float v = (y - slot.dcState[channel]) * g;
    const float lp = slot.dcState[channel] + v;
    slot.dcState[channel] = lp + v;
    const float h = y - lp;
    ring.push (x + std::tanh (h) * ctl.feedback * slot.fbFade);

    return x + (y - x) * ctl.mix;
}

float MotionStage::renderPhase (Slot& slot, int channel, float x, float lfo, const Ctl& ctl) noexcept
{
    const float sr = (float) sampleRate;
    const float fc = clampf (ctl.pitchHz * std::exp2 (2.0f * ctl.depth * lfo), 20.0f, 0.45f * sr);
    float u = x + slot.fbFade * ctl.feedback * std::tanh (slot.fbState[channel]);

    // All eight stages share one frequency, so one coefficient serves them all.
    const float G = onePoleG (clampf (fc, 1.0f, 0.49f * sr), sampleRate);
    for (auto& s : slot.allPassState[channel])
    {
        const float v = (u - s) * G;
        const float lp = s + v;
        s = lp + v;
        u = 2.0f * lp - u;
    }

    // Band-limited feedback: a high-pass at fc / 6, then a low-pass at 6 fc.
    const float gh = onePoleG (clampf (fc / 6.0f, 1.0f, 0.49f * sr), sampleRate);
    float& hs = slot.fbHighPassState[channel];
    const float vh = (u - hs) * gh;
    const float lph = hs + vh;
    hs = lph + vh;
    const float hp = u - lph;

    const float gl = onePoleG (clampf (6.0f * fc, 1.0f, 0.49f * sr), sampleRate);
    float& ls = slot.fbLowPassState[channel];
    const float vl = (hp - ls) * gl;
    const float lpl = ls + vl;
    ls = lpl + vl;
    slot.fbState[channel] = lpl;

    return x + (u - x) * ctl.mix;
}
} // namespace tovra::fx
