/*
 * Synthesises a struck metallic sound from six band-limited square waves and filtered noise, and
 * can mix in a second layer that passes through the same drive curve. prepare sizes the buffers
 * and tables for the sample rate, noteOn restarts the voice and fixes which optional stages run
 * for the hit, and setParams turns parameters into smoother targets. The make-up gains come from
 * power sums over the filters' responses rather than from measuring audio, and are cached behind
 * keys. process picks one specialised renderVoice per block, which adds into the output until the
 * envelope has died away, and renderLayerBAlone fills in the second layer where no hit sounds.
 */
#include "engine/HatDsp.h"
#include "engine/OneShotEnv.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double baseFrequency = 205.3;
constexpr double baseRatios[6] = { 1.0, 1.4827082, 1.8002923, 2.5460302, 2.6303945, 3.8967365 };
// The geometric mean of the six base ratios. setParams scales each ratio's distance from it by an
// exponent, which leaves this mean in place.
constexpr double ratioCentre = 2.028448714692734;
// noteOn copies these back and restores the noise seed, so hits with the same settings begin from
// the same oscillator and noise state.
constexpr float initialPhases[6] = { 0.0f, 0.37f, 0.11f, 0.73f, 0.52f, 0.89f };
constexpr uint32_t leftSeed = 0x9E3779B9u;
constexpr uint32_t rightSeed = 0x85EBCA6Bu;
constexpr double rampSeconds = 0.02;

// The odd terms 1/n^2 sum to pi^2/8, so with this factor a full square wave of plus and minus one
// has power 1.
constexpr double squareHarmonicPower = 0.8105694691387022; // 8 / pi^2, over n^2
// Multiplying harmonic m of one square by harmonic n of another gives a sum and a difference tone.
// Each has power (4 / (pi^2 m^2)) times (8 / (pi^2 n^2)), which is why one side uses half the
// square's weight.
constexpr double productHalfPower = 0.4052847345693511;    // 4 / pi^2, over m^2
constexpr double maxMakeup = 15.848932266235352;            // +24 dB
// setParams divides the metal and noise gains by this and renderVoice multiplies it back after the
// drive, so the drive curve sees the lower level. The two places must use the same value.
constexpr float makeupScale = 5.0118723f;                   // +14 dB carried outside the smoothers
constexpr float outputScale = 0.13f;
// The float value of flatDamping widened to double, so that the power sums describe the very
// filter that is heard. The band-pass pairs below are matched the same way.
constexpr double sqrt2AsFloat = 1.4142135381698608;
constexpr float flatDamping = 1.4142135f;
constexpr float halfPiF = 1.5707964f;
constexpr double halfPi = 1.5707963267948966;
constexpr float noiseBandDamping = 1.3333334f;
constexpr double noiseBandInvQ = 1.3333333730697632;
constexpr float lowBandDamping = 0.71428573f;
constexpr double lowBandInvQ = 0.7142857313156128;
constexpr float panLawExponent = -0.12457231f;

// cos and sin of w and 2w on the grid w = pi k / 4096. The power tables (pi k / 2048), the noise power sum
// (pi k / 256) and the Ring gain sum (pi k / 4096) all read this one grid.
struct FrequencyGrid
{
    static constexpr int size = 4097;
    double c[size], s[size], c2[size], s2[size];

    FrequencyGrid() noexcept
    {
        for (int k = 0; k < size; ++k)
        {
            const double w = pi * k / 4096.0;
            c[k] = std::cos (w);
            s[k] = std::sin (w);
            c2[k] = std::cos (2.0 * w);
            s2[k] = std::sin (2.0 * w);
        }
    }
};

const FrequencyGrid& grid() noexcept
{
    static const FrequencyGrid g;
    return g;
}

// The weights of odd harmonic n = 2t + 1 in the power sums: 8 / (pi^2 n^2) for a square wave and
// 4 / (pi^2 n^2) for one side of a product, each the value the sums would work out term by term.
struct HarmonicWeights
{
    double square[512], product[512];

    HarmonicWeights() noexcept
    {
        for (int t = 0; t < 512; ++t)
        {
            const int n = 2 * t + 1;
            square[t] = squareHarmonicPower / ((double) n * n);
            product[t] = productHalfPower / ((double) n * n);
        }
    }
};

const HarmonicWeights& weights() noexcept
{
    static const HarmonicWeights w;
    return w;
}

// Squared magnitude of a biquad at one frequency, from the cosine and sine of w and 2w. The
// imaginary parts have their signs flipped, which squaring cancels. The floor keeps a pole on the
// unit circle from dividing by zero.
template <typename Filter>
double powerAt (const Filter& h, double c, double s, double c2, double s2) noexcept
{
    const double nr = h.b0 + h.b1 * c + h.b2 * c2;
    const double ni = h.b1 * s + h.b2 * s2;
    const double dr = 1.0 + h.a1 * c + h.a2 * c2;
    const double di = h.a1 * s + h.a2 * s2;
    return (nr * nr + ni * ni) / std::max (dr * dr + di * di, 1e-30);
}

// Mean power of white noise through both filters (trapezoid rule over 257 points).
template <typename Filter>
double noisePower (const Filter& h1, const Filter& h2) noexcept
{
    const auto& g = grid();
    double sum = 0.0;
    for (int k = 0; k <= 256; ++k)
    {
        // Step k stands for w = pi k / 256, which is every sixteenth point of the grid. The end
        // points count half by the trapezoid rule. Because uniformWhite has unit power, this mean
        // of the squared responses is the power of the filtered noise itself.
        const int j = 16 * k;
        const double p = powerAt (h1, g.c[j], g.s[j], g.c2[j], g.s2[j]) * powerAt (h2, g.c[j], g.s[j], g.c2[j], g.s2[j]);
        sum += (k == 0 || k == 256) ? 0.5 * p : p;
    }
    return sum / 256.0;
}

template <typename Filter>
void setButterworthHighPass (Filter& h, double hz, double rate) noexcept
{
    // The tangent maps the corner exactly onto the digital frequency axis, but it runs away at
    // half the sample rate. The callers therefore cap hz at 0.45 of the rate.
    const double k = std::tan (pi * hz / rate);
    const double d = 1.0 + sqrt2AsFloat * k + k * k;
    h.b0 = 1.0 / d;
    h.b1 = -2.0 / d;
    h.b2 = 1.0 / d;
    h.a1 = 2.0 * (k * k - 1.0) / d;
    h.a2 = (k * k - sqrt2AsFloat * k + 1.0) / d;
}

template <typename Filter>
void setBandPass (Filter& h, double hz, double invQ, double rate) noexcept
{
    // The numerator carries invQ * k, so the gain at the centre is 1. renderVoice gets the same
    // scale by multiplying the state-variable filter's band output by its damping.
    const double k = std::tan (pi * hz / rate);
    const double d = invQ * k + 1.0 + k * k;
    h.b0 = invQ * k / d;
    h.b1 = 0.0;
    h.b2 = -invQ * k / d;
    h.a1 = 2.0 * (k * k - 1.0) / d;
    h.a2 = (k * k - invQ * k + 1.0) / d;
}

// cos and sin of an angle that moves by a fixed step, carried from one step to the next by a rotation and taken
// afresh from the library every `refresh` steps (a power of two), so that rounding cannot gather.
struct RotatingAngle
{
    // The mask test works as a modulo only for a power of two: 16 gives mask 15, so steps 0, 16,
    // 32 and so on are taken afresh.
    RotatingAngle (double step, int refreshEvery) noexcept
        : cosStep (std::cos (step)), sinStep (std::sin (step)), mask (refreshEvery - 1) {}

    // Moves to step k; angleAt gives the exact angle when the values are taken afresh.
    template <typename AngleAt>
    void next (int k, AngleAt angleAt) noexcept
    {
        // Step 0 passes this test, so the first call sets exact values. After that k has to rise
        // by one per call, because the rotation adds a single step without looking at k.
        if ((k & mask) == 0)
        {
            const double w = angleAt();
            c = std::cos (w);
            s = std::sin (w);
            return;
        }
        // The new cosine waits in a temporary because the sine's update still needs the old one.
        const double rotated = c * cosStep - s * sinStep;
        s = s * cosStep + c * sinStep;
        c = rotated;
    }

    double c = 1.0, s = 0.0;
    const double cosStep, sinStep;
    const int mask;
};

float makeupFromPower (double p) noexcept
{
    // The gain that brings a signal of power p to unit power: 0.25 gives 2. Silence gives a huge
    // value, held at the 24 dB cap, so a bank whose partials all lie above half the sample rate
    // does not produce an infinite gain.
    return (float) std::min (1.0 / std::sqrt (std::max (p, 1e-12)), maxMakeup);
}

// One step of a square wave with a polynomial band-limited step at both edges.
inline float edgeResidual (float t, float inc) noexcept
{
    // Just after an edge the correction runs from -1 at the edge to 0 one increment later; the
    // branch below runs from 0 up to 1 just before it. Added to a jump from -1 to +1, both sides
    // meet at 0 on the edge, which rounds off the step that would otherwise alias.
    if (t < inc)
    {
        const float x = t / inc;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - inc)
    {
        const float u = (t - 1.0f) / inc;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

inline float squareStep (float& phase, float inc) noexcept
{
    phase += inc;
    // One subtraction is enough because the callers hold the increment at 0.45 or less.
    if (phase >= 1.0f)
        phase -= 1.0f;
    float opposite = phase + 0.5f;
    if (opposite >= 1.0f)
        opposite -= 1.0f;
    // The wave rises at phase 0 and falls at phase 0.5. The half-turned phase reaches 0 at the
    // falling edge, so the same correction serves there with its sign reversed.
    return (phase < 0.5f ? 1.0f : -1.0f) + edgeResidual (phase, inc) - edgeResidual (opposite, inc);
}

// Trapezoidal state-variable filter (integrator memories ic1, ic2) and its coefficients for one g and k.
struct Svf
{
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    // NaN equals nothing, so the first set() always computes the coefficients.
    float g = std::numeric_limits<float>::quiet_NaN(), k = 0.0f;

    void set (float newG, float newK) noexcept
    {
        if (newG == g && newK == k)
            return;
        g = newG;
        k = newK;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // The integrator memories come from the caller, so one set of coefficients serves both
    // channels and the memories outlive this object, which renderVoice makes anew for each block.
    // The high-pass output is not returned; the caller forms it as x - k * bp - lp.
    void run (float x, float* state, float& bp, float& lp) const noexcept
    {
        const float u = x - state[1];
        bp = a1 * state[0] + a2 * u;
        lp = state[1] + a2 * state[0] + a3 * u;
        state[0] = 2.0f * bp - state[0];
        state[1] = 2.0f * lp - state[1];
    }
};

inline uint32_t xorshift (uint32_t s) noexcept
{
    // Zero maps to zero, so a state of zero would silence the noise for good. The seeds are
    // nonzero, and these steps never turn a nonzero state into zero.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

inline float uniformWhite (uint32_t s) noexcept
{
    // The state is spread over -1 to 1 and scaled by the square root of 3, which gives a uniform
    // distribution a variance of 1. The make-up sums rely on that unit power.
    return (float) ((double) s * (1.0 / 2147483648.0) - 1.0) * 1.7320508f;
}

// A pair of smoothed weights normalised to unit power, recomputed only when either weight moves.
struct PowerPair
{
    float a = 1.0f, b = 0.0f;
    float keyA = std::numeric_limits<float>::quiet_NaN(), keyB = 0.0f;

    void update (float rawA, float rawB) noexcept
    {
        if (rawA == keyA && rawB == keyB)
            return;
        keyA = rawA;
        keyB = rawB;
        // The two smoothers ramp separately, so on the way between targets their squares need not
        // add up to 1. Halfway weights of 0.5 and 0.5 have power 0.5 and become 0.7071 each, which
        // avoids a dip in loudness. The floor covers two zero weights.
        const float norm = 1.0f / std::sqrt (std::max (rawA * rawA + rawB * rawB, 1e-12f));
        a = rawA * norm;
        b = rawB * norm;
    }
};
} // namespace

//==============================================================================
void HatDsp::RingResonator::clear() noexcept
{
    // Empties the line and the filter memories but keeps its length and the coefficients, so it
    // allocates nothing and can run at the start of a hit.
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    apIn = apOut = lpOut = dcIn = dcOut = 0.0f;
}

void HatDsp::RingResonator::setUp (float amount, float ringHz, double voiceRate) noexcept
{
    // A NaN amount would poison the loop for the rest of the hit; it plays as no feedback instead.
    const float a = std::isnan (amount) ? 0.0f : amount;
    // Full amount gives a loop gain of 0.95, so the ringing dies away. The sign is put back
    // afterwards because a negative amount inverts the feedback.
    float s = 0.95f * std::min (std::abs (a), 1.0f);
    if (a < 0.0f)
        s = -s;
    s = juce::jlimit (-0.999f, 0.999f, s);
    feedback = s;
    // A comb with feedback s raises the power of white noise by 1 / (1 - s^2), and this factor
    // cancels it. At s = 0.95 it is about 0.31.
    inputGain = std::sqrt (1.0f - s * s);

    const double fR = juce::jlimit (2000.0, 10000.0, (double) ringHz);
    // The tuning stops at a fifth of the sample rate, 8820 Hz at 44100, so that the loop keeps a
    // few samples of delay.
    const double fD = std::min (sampleRate / 5.0, fR);
    // Inverted feedback resonates where the delay is half a period, so negative amounts halve the
    // delay to keep the lowest resonance at the same frequency.
    const double m = a < 0.0f ? 0.5 : 1.0;
    const double damp = std::exp (-2.0 * pi * (0.45 * voiceRate) / sampleRate);
    damping = (float) damp;

    // The loop filters add their phase delay at fD; the integer delay and the allpass make up the rest.
    const double d0 = m * sampleRate / fD;
    const double w = 2.0 * pi * fD / sampleRate;
    const double sw = std::sin (w), cw = std::cos (w);
    const double dc = dcCoef;
    // The first term is the phase delay of a one-pole low-pass with coefficient damp, the other
    // two that of a DC blocker. The blocker's zero advances the phase, hence the minus sign.
    const double tau = (std::atan2 (sw * damp, 1.0 - damp * cw) - std::atan2 (sw, 1.0 - cw)
                        + std::atan2 (sw * dc, 1.0 - dc * cw))
                       / w;
    const double d = d0 - tau;
    // Taking off 0.5 first leaves the allpass a fraction between 0.5 and 1.5 samples: a delay of
    // 10.3 gives 9 whole samples and 1.3 for the allpass. The clamps below keep the whole part at
    // one sample or more and inside the line.
    int whole = (int) std::floor (d - 0.5);
    if (whole <= 0)
        whole = 1;
    whole = std::min (whole, mask - 2);
    delay = whole;
    const double f = d - whole;
    // This first-order allpass coefficient gives a phase delay of exactly f samples at the tuning
    // frequency rather than only near DC. At f = 1 it is 0, a plain one-sample delay.
    allpassCoef = (float) (std::sin ((1.0 - f) * w / 2.0) / std::sin ((1.0 + f) * w / 2.0));
}

//==============================================================================
HatDsp::HatDsp() : angles (new HarmonicAngles[numAngleSlots])
{
    // Built here, on the constructing thread, never on the audio thread.
    (void) grid();
    (void) weights();
}

HatDsp::~HatDsp() = default;

// NaN keys match no value and a power of -1 means not worked out yet, so the next setParams
// computes afresh whatever it needs. The cached values depend on the sample rate, so a new cache
// has to be cleared here as well. A ring feedback key of 0 works because setParams compares it
// with nonzero amounts only.
void HatDsp::invalidateCaches() noexcept
{
    keySpread = keySemitones = keyNoiseColour = nanF;
    metalMakeupValid = false;
    keyNoiseHz = keyLowNoiseHz = nanD;
    keyExtSpread = keyExtSemitones = nanF;
    keyExtBank = -1;
    dryPower = crossPowerCache = lowMetalPower = lowCrossPower = lowNoisePower = -1.0;
    keyLowBandHz = nanD;
    keyToneG = keyResoNoiseHz = -1.0;
    keyDamping = -1.0f;
    resoComp = 1.0f;
    keyToneAngle = -1.0f;
    resoValid = false;
    trackedHpHz = nanD;
    keyExtHpHz = nanD;
    trackedTableValid = false;
    keyRingFeedback = 0.0f;
    keyRingHz = keyRingNoiseHz = -1.0;
    keyMakeupHpHz = nanD;
    for (int i = 0; i < numAngleSlots; ++i)
        angles[(size_t) i].frequency = nanD; // the number of harmonics depends on the rate
}

// Sets everything that depends on the rate and allocates the ring lines, so it has to run before
// the voice is rendered. reset comes last because it calls setParams, which already reads the
// reference filter, its power table and the centre ratio.
void HatDsp::prepare (double rate, int)
{
    colour.prepare (rate, 0.0, 0.0);
    sampleRate = rate > 0.0 ? rate : 48000.0;
    centreRatio = ratioCentre;

    const double fc = std::min (0.45 * sampleRate, 7000.0);
    setButterworthHighPass (referenceHp, fc, sampleRate);

    // Both colour objects measure the same thing at the same rate.
    colourR = colour;

    for (auto* r : { &ring, &ringR })
    {
        r->sampleRate = sampleRate;
        // The line's length is rounded up to a power of two so that an index can wrap with a mask.
        // At 48000 the wanted 2408 becomes 4096 and the mask 4095.
        const int wanted = (int) (sampleRate / 20.0) + 8;
        int length = 1;
        while (length < wanted)
            length <<= 1;
        r->buffer.assign ((size_t) length, 0.0f);
        r->mask = length - 1;
        // The constant is 2 pi times 10, so the DC blocker's corner lies near 10 Hz at any rate;
        // at 48000 the coefficient is about 0.9987.
        r->dcCoef = (float) (1.0 - 62.83185307179586 / sampleRate);
    }

    fillPowerTable (referenceHp, referencePower);

    reset();
}

void HatDsp::reset()
{
    // snapAll goes through the same smoothers; a new one belongs in both lists, or it would keep
    // an old ramp length or glide into a fresh hit.
    for (auto* r : { &metalWeight, &noiseWeight, &toneG, &noiseG, &driveAmount, &outputGain, &pitchRatio,
                     &metalGain, &noiseGain, &toneDamping, &toneComp, &lowDry, &lowWet, &lowBandG, &lowBandGain,
                     &xmodDry, &xmodRing })
        r->reset (sampleRate, rampSeconds);

    ring.clear();
    ringR.clear();

    std::copy (std::begin (initialPhases), std::end (initialPhases), phases);
    noiseState = leftSeed;

    colour.reset();
    colourR.reset();
    for (auto* st : { noiseBpState, toneHpState, noiseBpStateR, toneHpStateR, lowBandState, lowBandStateR })
        st[0] = st[1] = 0.0f;
    decimator.reset();
    decimatorR.reset();
    env = 0.0f;
    attackLeft = 0;
    active = false;
    velocityGain = 1.0f;
    brightness = 1.0f;
    driveOffset = 0.0f;
    holdOn = stereoOn = xmodOn = ringOn = false;
    holdEnv = 0.0f;
    noiseStateR = rightSeed;

    // These smoothers get a target from setParams only while their feature is in use or ramping
    // out, or are skipped in rendering while flat, so they start at the values that change
    // nothing.
    toneDamping.setCurrentAndTargetValue (flatDamping);
    toneComp.setCurrentAndTargetValue (1.0f);
    lowDry.setCurrentAndTargetValue (1.0f);
    lowWet.setCurrentAndTargetValue (0.0f);
    xmodDry.setCurrentAndTargetValue (1.0f);
    xmodRing.setCurrentAndTargetValue (0.0f);

    // The order matters: old keys are dropped first, setParams then computes the targets, and the
    // smoothers jump to them instead of ramping from their previous values.
    invalidateCaches();
    setParams (params);
    snapAll();
}

void HatDsp::noteOn (float velocity)
{
    sampleCount = 0;

    const float vs = juce::jlimit (0.0f, 1.0f, params.velocitySens);
    // v runs from 0 at full velocity down to -1, so velocity can only soften. With full
    // sensitivity, velocity 0.5 gives v = -0.5: a gain of -12 dB (0.251), a tone corner multiplied
    // by 0.707 and 0.125 less drive.
    const float v = velocity < 0.0f ? -1.0f : std::min (velocity, 1.0f) - 1.0f;
    velocityGain = std::pow (10.0f, 24.0f * v * vs / 20.0f);
    brightness = std::exp2 (v * vs);
    driveOffset = 0.25f * vs * v;

    env = 0.0f;
    // The attack is a straight ramp of half a millisecond, 24 samples at 48000. At least one
    // sample is kept so that the step below never divides by zero.
    attackLeft = std::max (1, (int) std::lround (0.0005 * sampleRate));
    attackStep = 1.0f / (float) attackLeft;
    active = true;

    std::copy (std::begin (initialPhases), std::end (initialPhases), phases);
    noiseState = leftSeed;
    colour.reset();
    noiseBpState[0] = noiseBpState[1] = 0.0f;
    toneHpState[0] = toneHpState[1] = 0.0f;

    // These switches are fixed for the hit, and setParams does not change them. Raising one of
    // these amounts from zero while a hit sounds takes effect at the next note, whose start also
    // clears the memories the stage needs.
    holdOn = params.holdLevel > 0.0f;
    stereoOn = params.stereoWidth > 0.0f;
    xmodOn = params.xmod > 0.0f;
    // A voice never prepared has no ring buffer: it plays with the Ring off rather than read an empty line.
    ringOn = params.noiseRing != 0.0f && ! ring.buffer.empty() && ! ringR.buffer.empty();
    holdEnv = 0.0f;

    if (holdOn)
    {
        const float level = std::min (params.holdLevel, 1.0f);
        // The level is squared and halved, so the hold tail takes at most half of the envelope: a
        // level of 0.5 gives a share of 0.125.
        holdBlend = level * level * 0.5f;
        const double samples = std::max (1.0, sampleRate * juce::jlimit (300.0, 6000.0, (double) params.holdTimeMs) * 0.001);
        // Multiplying by this once per sample brings the tail down by 60 dB over the hold time.
        // With 1000 ms at 48000 it is about 0.999856.
        holdMul = (float) std::pow (0.001, 1.0 / samples);
    }

    if (stereoOn)
    {
        const float w = std::min (params.stereoWidth, 1.0f);
        // The six partials lie in nearly mirrored pairs, the last two at the full width. The
        // two-partial bank uses just those, which is why the pair gains below are copied from
        // entries 4 and 5.
        const float positions[6] = { 0.20000005f * w, -0.19999999f * w, 0.6f * w, -0.6f * w, w, -w };
        for (int i = 0; i < 6; ++i)
        {
            const float p = positions[i];
            const float q = std::pow (1.0f + p * p, panLawExponent);
            // At position 1 the left gain is 2 * 2^-0.1246, about 1.83, and the right gain is 0;
            // at the centre both are 1. The exponent takes back part of the power that spreading
            // adds.
            panL[i] = (1.0f + p) * q;
            panR[i] = (1.0f - p) * q;
        }
        pairPanL[0] = panL[4];
        pairPanL[1] = panL[5];
        pairPanR[0] = panR[4];
        pairPanR[1] = panR[5];
        sideWidth = w;
        sideLaw = std::pow (1.0f + w * w, panLawExponent);
        // The right noise starts from a seed of its own, so that it stays different from the left
        // noise and gives the sides something to carry.
        noiseStateR = rightSeed;
        colourR.reset();
        for (auto* st : { noiseBpStateR, toneHpStateR, lowBandStateR })
            st[0] = st[1] = 0.0f;
    }

    if (xmodOn)
    {
        decimator.reset();
        decimatorR.reset();
    }

    if (ringOn)
    {
        ring.clear();
        ringR.clear();
    }

    if (params.lowBand > 0.0f)
        lowBandState[0] = lowBandState[1] = 0.0f;

    // The velocity factors and switches set above feed the tone corner, the drive and the make-up
    // gains, so the targets are worked out again before snapping. Without the snap the hit would
    // start on a ramp left from the previous settings.
    const Params copy = params;
    setParams (copy);
    snapAll();
}

void HatDsp::snapAll() noexcept
{
    for (auto* r : { &metalWeight, &noiseWeight, &toneG, &noiseG, &driveAmount, &outputGain, &pitchRatio,
                     &metalGain, &noiseGain, &toneDamping, &toneComp, &lowDry, &lowWet, &lowBandG, &lowBandGain,
                     &xmodDry, &xmodRing })
        r->snap();
}

//==============================================================================
// Loudness make-up

void HatDsp::fillPowerTable (const Biquad& h, float* table) const noexcept
{
    const auto& g = grid();
    // Takes every second grid point, so entry k stands for k * rate / 4096 Hz and entry 2048 for
    // half the sample rate.
    for (int k = 0; k < tableSize; ++k)
        table[k] = (float) powerAt (h, g.c[2 * k], g.s[2 * k], g.c2[2 * k], g.s2[2 * k]);
}

double HatDsp::lookup (const float* table, double hz) const noexcept
{
    // At 48000, 1000 Hz falls at position 85.33, a third of the way from entry 85 to 86. The index
    // stops at 2047 so that the entry after it exists even at the top.
    const double position = juce::jlimit (0.0, 2048.0, hz * (4096.0 / sampleRate));
    const int i = std::min ((int) position, 2047);
    return table[i] + ((double) table[i + 1] - table[i]) * (position - i);
}

// Power of a square wave at f after filter h, summed over the odd harmonics below half the sample
// rate. At 48000 a 205.3 Hz wave has 58 of them. Their sines and cosines are kept per slot, since
// the same pitch is measured through several filters. The method writes that store although it is
// const, so two threads must not call it on one object.
double HatDsp::squarePower (double f, const Biquad& h, int slot) const noexcept
{
    const double nyquist = 0.5 * sampleRate;
    if (! (f < nyquist))
        return 0.0;

    // The make-up pitch and the bank pitch agree whenever the pitch is a whole number of octaves (at rest,
    // for one): the twin slot's angles are then the same numbers.
    const auto& twin = angles[(size_t) (slot < 6 ? slot + 6 : slot - 6)];
    auto& own = angles[(size_t) slot];
    // Written as negated equality so that the NaN of an emptied slot counts as a mismatch. Slots 0
    // to 5 belong to the plain make-up and 6 to 11 to the bank frequencies.
    if (! (own.frequency == f) && ! (twin.frequency == f))
    {
        // The odd harmonics' angles step by twice the fundamental's.
        own.frequency = f;
        own.terms = 0;
        RotatingAngle angle (4.0 * pi * f / sampleRate, 16);
        for (int n = 1; n * f < nyquist && own.terms < 512; n += 2, ++own.terms)
        {
            angle.next (own.terms, [&] { return 2.0 * pi * n * f / sampleRate; });
            const double c = angle.c, s = angle.s;
            own.c[own.terms] = c;
            own.s[own.terms] = s;
            // The double-angle identities save a second pair of library calls: cos 2w is c^2 -
            // s^2, here factored, and sin 2w is 2sc.
            own.c2[own.terms] = (c - s) * (c + s);
            own.s2[own.terms] = 2.0 * s * c;
        }
    }
    const auto& a = own.frequency == f ? own : twin;

    const auto& weight = weights();
    double sum = 0.0;
    for (int t = 0; t < a.terms; ++t)
    {
        const int n = 2 * t + 1;
        sum += weight.square[t] * powerAt (h, a.c[t], a.s[t], a.c2[t], a.s2[t]);
    }
    return sum;
}

// Power of the product of two square waves after the filter behind the table. The harmonics are
// followed up to the full sample rate because renderVoice multiplies the oscillators at twice the
// rate. Tones that land at or above half the rate are left out, as the decimator is there to
// remove them. The limit on m * n bounds the work for low pitches.
double HatDsp::crossPower (double fa, double fb, const float* table) const noexcept
{
    const double sr = sampleRate, nyquist = 0.5 * sampleRate;
    if (! (fa < sr && fb < sr))
        return 0.0;

    const auto& weight = weights();
    double sum = 0.0;
    for (int m = 1; m <= 511 && m * fa < sr; m += 2)
    {
        const double wm = weight.product[m >> 1];
        for (int n = 1; n * fb < sr && m * n < 512; n += 2)
        {
            const double w = wm * weight.square[n >> 1];
            const double difference = std::abs (m * fa - n * fb);
            const double total = m * fa + n * fb;
            if (difference < nyquist)
                sum += w * lookup (table, difference);
            if (total < nyquist)
                sum += w * lookup (table, total);
        }
    }
    return sum;
}

double HatDsp::productPower (const double* f, int count, const float* table) const
{
    // With two oscillators both partials carry the same product, so the amplitude doubles and the
    // power is four times as large. With six, each is multiplied by its neighbour, the last by the
    // first, and the different products are added as powers.
    if (count == 2)
        return 4.0 * crossPower (f[0], f[1], table);

    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += crossPower (f[i], f[(i + 1) % count], table);
    return sum;
}

void HatDsp::bankFrequencies (float semitones, double* f) const noexcept
{
    const double p = std::pow (2.0, (double) semitones / 12.0);
    for (int i = 0; i < 6; ++i)
        f[i] = (double) ratios[i] * baseFrequency * p;
}

// Drops the cached powers that depend on spread, pitch, bank or the measuring high-pass. Call it
// before reading them. The low band's noise power is not among them: it follows the noise filter,
// and setParams clears it separately.
void HatDsp::checkExtKeys (float spread, float semitones, int bank, double hpHz) noexcept
{
    if (spread != keyExtSpread || semitones != keyExtSemitones || bank != keyExtBank || hpHz != keyExtHpHz)
    {
        keyExtSpread = spread;
        keyExtSemitones = semitones;
        keyExtBank = bank;
        keyExtHpHz = hpHz;
        dryPower = crossPowerCache = lowMetalPower = lowCrossPower = -1.0;
        resoValid = false;
    }
}

// Make-up gain for the metal when the bank, the filter tracking or the cross-modulation departs
// from the plain six-oscillator case. The dry and product powers are cached apart and joined by
// cos^2 and sin^2 of the amount, so moving the amount alone costs no new sums. At 0.5 each counts
// half.
float HatDsp::extMetalMakeup (const Params& p, float spread, float semitones)
{
    const bool tracking = p.filterTrack > 0.0f;
    checkExtKeys (spread, semitones, p.metalBank, tracking ? trackedHpHz : 7000.0);

    const double phi = xmodOn ? juce::jlimit (0.0f, 1.0f, p.xmod) * halfPi : 0.0;
    const double c2 = std::cos (phi) * std::cos (phi), s2 = std::sin (phi) * std::sin (phi);

    double f[6];
    bankFrequencies (semitones, f);
    const bool pair = p.metalBank != 0;
    const int first = pair ? 4 : 0;
    const int count = pair ? 2 : 6;
    const double nyquist = 0.5 * sampleRate;

    if (dryPower < 0.0)
    {
        const Biquad& h = tracking ? trackedHp : referenceHp;
        double sum = 0.0;
        for (int i = first; i < first + count; ++i)
            if (f[i] < nyquist)
                sum += squarePower (f[i], h, 6 + i);
        dryPower = sum / count;
    }

    double power = c2 * dryPower;
    if (s2 > 0.0)
    {
        // The tracked filter's table is needed only for products, so it is filled here on demand
        // rather than each time the corner moves.
        if (tracking && ! trackedTableValid)
        {
            fillPowerTable (trackedHp, trackedPower);
            trackedTableValid = true;
        }
        if (crossPowerCache < 0.0)
            crossPowerCache = productPower (f + first, count, tracking ? trackedPower : referencePower) / count;
        power += s2 * crossPowerCache;
    }
    return makeupFromPower (power);
}

// Power of the blended metal and noise after the tone high-pass at one damping. setParams calls it
// with the flat and the resonant damping, and their ratio tells how much the resonance adds. The
// coefficients are the usual Butterworth form with the damping left free.
double HatDsp::mixPowerThroughHp (const Params& p, float semitones, float toneAngle, double mg, double g,
                                  double damping) const
{
    Biquad hp;
    const double d = damping * g + 1.0 + g * g;
    hp.b0 = 1.0 / d;
    hp.b1 = -2.0 / d;
    hp.b2 = 1.0 / d;
    hp.a1 = 2.0 * (g * g - 1.0) / d;
    hp.a2 = (g * g - damping * g + 1.0) / d;

    double f[6];
    bankFrequencies (semitones, f);
    const bool pair = p.metalBank != 0;
    const int first = pair ? 4 : 0;
    const int count = pair ? 2 : 6;
    const double nyquist = 0.5 * sampleRate;
    double metal = 0.0;
    for (int i = first; i < first + count; ++i)
        if (f[i] < nyquist)
            metal += squarePower (f[i], hp, 6 + i);
    metal /= count;

    const double noise = noisePower (noiseBandPass, hp);
    const double st = std::sin ((double) toneAngle), ct = std::cos ((double) toneAngle);
    const double nm = noiseMakeup;
    // Metal and noise are unrelated signals, so their powers add, each with its blend weight and
    // make-up gain squared.
    return st * st * nm * nm * noise + ct * ct * mg * mg * metal;
}

float HatDsp::ringMakeup (float a, float ringHz) const noexcept
{
    const auto& gr = grid();
    const double g = 0.95 * std::abs ((double) a);
    const double d = (a >= 0.0f ? 1.0 : 0.5) * sampleRate / (double) ringHz;
    const double sign = a >= 0.0f ? -1.0 : 1.0;
    const double numerator = 1.0 - g * g;

    // cos (w d) over the grid w = pi k / 4096 by rotation from k to k + 1, taken afresh every 64 points. The
    // reference high-pass's table is read at w sr / (2 pi), that is at position k / 2: its entry, or halfway
    // between two.
    RotatingAngle angle (pi * d / 4096.0, 64);
    double inputSum = 0.0, combSum = 0.0;
    for (int k = 0; k <= 4096; ++k)
    {
        angle.next (k, [&] { return pi * k / 4096.0 * d; });
        const double c = angle.c;
        const double weight = (k == 0 || k == 4096) ? 0.5 : 1.0;
        const int i = std::min (k >> 1, 2047);
        const double reference = (k & 1) == 0 && k < 4096 ? (double) referencePower[i]
                                 : k == 4096 ? (double) referencePower[2048]
                                             : referencePower[i] + ((double) referencePower[i + 1] - referencePower[i]) * 0.5;
        const double pin = powerAt (noiseBandPass, gr.c[k], gr.s[k], gr.c2[k], gr.s2[k]) * reference;
        // The comb's response is (1 - g^2) / (1 + g^2 - 2g cos(wd)) for positive feedback, with a
        // plus sign for negative. The numerator mirrors the input gain set in setUp.
        const double comb = numerator / std::max (1.0 + g * g + sign * 2.0 * g * c, 1e-12);
        inputSum += weight * pin;
        combSum += weight * pin * comb;
    }
    return (float) juce::jlimit (0.25, 4.0, std::sqrt (inputSum / std::max (combSum, 1e-30)));
}

// Sets the smoother targets and filter measurements for the parameters, also while a hit sounds;
// the costly sums run again when their keys move. The noise filter and its make-up have to come
// before the resonance and low-band parts, which read them. noteOn must already have set the
// velocity factors and switches.
void HatDsp::setParams (const Params& p)
{
    const double sr = sampleRate;
    const double maxHz = 0.45 * sr;

    const int type = juce::jlimit (0, 4, p.noiseType);
    // Both colour filters change type together, and only on a real change, because the reset
    // clears their memory and would be audible if repeated on each call.
    for (auto* c : { &colour, &colourR })
        if (type != c->type)
        {
            c->type = type;
            c->reset();
        }

    params = p;

    const float spread = juce::jlimit (0.0f, 1.0f, p.metallicSpread);
    const float colourAmount = juce::jlimit (0.0f, 1.0f, p.noiseColor);

    // Spread narrows the ratios toward their geometric mean below 0.6 and widens them above.
    const float e = (spread / 0.6f) * 0.65f + 0.35f;
    for (int i = 0; i < 6; ++i)
        ratios[i] = (float) (centreRatio * std::pow (baseRatios[i] / centreRatio, (double) e));

    const float semis = juce::jlimit (-12.0f, 12.0f, p.tuneSt) + juce::jlimit (-48.0f, 48.0f, p.pitchSt);
    const float pitch = std::exp2 (semis / 12.0f);
    pitchRatio.setTargetValue (pitch);

    const double nyquist = 0.5 * sr;
    if (spread != keySpread || semis != keySemitones)
    {
        // Worked out below only when it is the make-up in force: with the extended make-up it goes unused.
        keySpread = spread;
        keySemitones = semis;
        metalMakeupValid = false;
    }

    // The colour covers three octaves, 1500 Hz at 0 to 12000 Hz at 1, below the cap at 0.45 of the
    // rate.
    double noiseHz = std::min (1500.0 * std::pow (2.0, 3.0 * (double) colourAmount), maxHz);

    const float track = juce::jlimit (0.0f, 1.0f, p.filterTrack);
    const bool tracking = track > 0.0f;
    double trackFactor = 1.0, makeupHpHz = 7000.0;
    if (tracking)
    {
        // With full tracking an octave up doubles the factor, so the noise band, tone corner and
        // low band follow the pitch, and so does the high-pass used for measuring loudness.
        trackFactor = std::pow (2.0, (double) (semis * track) / 12.0);
        makeupHpHz = 7000.0 * trackFactor;
        noiseHz *= trackFactor;
        makeupHpHz = makeupHpHz < 500.0 ? 500.0 : std::min (makeupHpHz, maxHz);
        noiseHz = noiseHz < 200.0 ? 200.0 : std::min (noiseHz, maxHz);
        if (makeupHpHz != trackedHpHz)
        {
            trackedHpHz = makeupHpHz;
            setButterworthHighPass (trackedHp, std::min (makeupHpHz, maxHz), sr);
            trackedTableValid = false;
        }
    }

    // The measuring high-pass belongs in the key too: the noise make-up is taken through it and
    // goes stale when it moves even if the noise band does not.
    if (colourAmount != keyNoiseColour || noiseHz != keyNoiseHz || makeupHpHz != keyMakeupHpHz)
    {
        keyNoiseColour = colourAmount;
        keyNoiseHz = noiseHz;
        keyMakeupHpHz = makeupHpHz;
        setBandPass (noiseBandPass, std::min (noiseHz, maxHz), noiseBandInvQ, sr);
        noiseMakeup = makeupFromPower (noisePower (noiseBandPass, tracking ? trackedHp : referenceHp));
    }

    const float theta = juce::jlimit (0.0f, 1.0f, p.tone) * halfPiF;

    // The test uses xmodOn as well as the amount because the modulation runs only in hits that
    // began with it. A raised amount in another hit must not change the loudness correction.
    const bool extended = p.metalBank != 0 || tracking || (xmodOn && p.xmod > 0.0f);
    if (! extended && ! metalMakeupValid)
    {
        double sum = 0.0;
        for (int i = 0; i < 6; ++i)
        {
            const double f = (double) ratios[i] * baseFrequency * (double) pitch;
            if (f < nyquist)
                sum += squarePower (f, referenceHp, i);
        }
        metalMakeup = makeupFromPower (sum / 6.0);
        metalMakeupValid = true;
    }
    // The mixing paths below use the full gain mg, while the smoothers get it without the 14 dB
    // that renderVoice adds at the output.
    const float mg = extended ? extMetalMakeup (p, spread, semis) : metalMakeup;
    metalGain.setTargetValue (mg / makeupScale);
    noiseGain.setTargetValue (noiseMakeup / makeupScale);

    // Tone 0 is metal alone and tone 1 noise alone. Cosine and sine keep the sum of the squared
    // weights at 1 in between.
    metalWeight.setTargetValue (std::cos (theta));
    noiseWeight.setTargetValue (std::sin (theta));

    // Brightness is at most 1, so a soft hit lowers the corner: 8000 Hz at a brightness of 0.707
    // becomes about 5657 Hz.
    double toneHz = (double) (juce::jlimit (3000.0f, 12000.0f, p.toneFilterHz) * brightness);
    if (tracking)
        toneHz = std::max (toneHz * trackFactor, 40.0);
    toneHz = std::min (toneHz, maxHz);
    const double gT = std::tan (pi * toneHz / sr);
    toneG.setTargetValue ((float) gT);

    noiseG.setTargetValue ((float) std::tan (pi * noiseHz / sr));

    if (xmodOn)
    {
        const float phi = juce::jlimit (0.0f, 1.0f, p.xmod) * halfPiF;
        xmodDry.setTargetValue (std::cos (phi));
        xmodRing.setTargetValue (std::sin (phi));
    }

    // Resonance lifts the tone filter's corner; comp brings the blended voice back to its flat level.
    const float rho = juce::jlimit (0.0f, 1.0f, p.toneReso);
    float damping = flatDamping, comp = 1.0f;
    if (rho > 0.0f)
    {
        // Q rises from 0.707 at no resonance to 8 at full, with equal steps of the parameter
        // multiplying it equally: 0.5 gives about 2.38. The damping is its inverse, 0.125 at full.
        const float q = std::pow (11.313708305358887f, rho) * 0.70710677f;
        damping = 1.0f / q;
        checkExtKeys (spread, semis, p.metalBank, tracking ? trackedHpHz : 7000.0);
        if (gT == keyToneG && damping == keyDamping && theta == keyToneAngle && resoValid
            && keyNoiseHz == keyResoNoiseHz)
        {
            comp = resoComp;
        }
        else
        {
            keyToneG = gT;
            keyDamping = damping;
            keyToneAngle = theta;
            keyResoNoiseHz = keyNoiseHz;
            resoValid = true;
            const double flat = mixPowerThroughHp (p, semis, theta, mg, gT, sqrt2AsFloat);
            const double resonant = mixPowerThroughHp (p, semis, theta, mg, gT, (double) damping);
            // Only turns the voice down: if the resonant power is four times the flat one the
            // factor is 0.5. The floor of 0.05 keeps a strong resonance from muting it.
            comp = (float) std::min (std::sqrt (flat / std::max (resonant, 1e-12)), 1.0);
            if (comp < 0.05f)
                comp = 0.05f;
            resoComp = comp;
        }
    }

    const float ringAmount = juce::jlimit (-1.0f, 1.0f, p.noiseRing);
    // A NaN amount goes to the neutral gain, matching setUp, where it plays as no feedback.
    if (ringOn && ringAmount != 0.0f && ! std::isnan (ringAmount))
    {
        const double ringHz = juce::jlimit (2000.0, 10000.0, (double) p.noiseRingHz);
        if (! (ringAmount == keyRingFeedback && ringHz == keyRingHz && keyNoiseHz == keyRingNoiseHz))
        {
            keyRingFeedback = ringAmount;
            keyRingHz = ringHz;
            keyRingNoiseHz = keyNoiseHz;
            ringGain = ringMakeup (ringAmount, (float) ringHz);
        }
    }
    else
    {
        ringGain = 1.0f;
    }

    toneDamping.setTargetValue (damping);
    toneComp.setTargetValue (comp);

    const float lowAmount = juce::jlimit (0.0f, 1.0f, p.lowBand);
    // Once the amount returns to zero this part goes on running until the wet level has ramped
    // out, and the targets then become dry 1 and wet 0. After that the low band costs nothing.
    if (lowAmount > 0.0f || lowWet.getTargetValue() > 0.0f || lowWet.isSmoothing())
    {
        const float lambda = lowAmount * halfPiF;
        lowDry.setTargetValue (std::cos (lambda));
        lowWet.setTargetValue (std::sin (lambda));

        double lowHz = juce::jlimit (300.0, 3000.0, (double) p.lowBandHz);
        if (tracking)
            lowHz *= trackFactor;
        lowHz = lowHz < 40.0 ? 40.0 : std::min (lowHz, maxHz);
        lowBandG.setTargetValue ((float) std::tan (pi * lowHz / sr));

        if (lowHz != keyLowBandHz)
        {
            keyLowBandHz = lowHz;
            setBandPass (lowBandPass, std::min (lowHz, maxHz), lowBandInvQ, sr);
            fillPowerTable (lowBandPass, lowBandPower);
            // A new low-band filter changes all three measurements; a moved noise band, checked
            // next, changes the noise one alone.
            lowNoisePower = lowMetalPower = lowCrossPower = -1.0;
        }
        if (keyNoiseHz != keyLowNoiseHz)
        {
            keyLowNoiseHz = keyNoiseHz;
            lowNoisePower = -1.0;
        }
        checkExtKeys (spread, semis, p.metalBank, tracking ? trackedHpHz : 7000.0);

        const double phi = xmodOn ? juce::jlimit (0.0f, 1.0f, p.xmod) * halfPi : 0.0;
        double f[6];
        bankFrequencies (semis, f);
        const bool pair = p.metalBank != 0;
        const int first = pair ? 4 : 0;
        const int count = pair ? 2 : 6;

        if (lowMetalPower < 0.0)
        {
            double sum = 0.0;
            for (int i = first; i < first + count; ++i)
                if (f[i] < nyquist)
                    sum += squarePower (f[i], lowBandPass, 6 + i);
            lowMetalPower = sum / count;
        }

        const double cp = std::cos (phi), sp = std::sin (phi);
        double metal = cp * cp * lowMetalPower;
        if (sp * sp > 0.0)
        {
            if (lowCrossPower < 0.0)
                lowCrossPower = productPower (f + first, count, lowBandPower) / count;
            metal += sp * sp * lowCrossPower;
        }
        if (lowNoisePower < 0.0)
            lowNoisePower = noisePower (noiseBandPass, lowBandPass);

        const double th = (double) theta;
        const double st = std::sin (th), ct = std::cos (th);
        const double nm = noiseMakeup, m = mg;
        // Both make-up gains enter in full here, although the smoothers carry them 14 dB lower,
        // because the output gain in renderVoice restores that amount for the low band as well.
        const double power = st * st * nm * nm * lowNoisePower + ct * ct * m * m * metal;
        lowBandGain.setTargetValue (makeupFromPower (power));
    }

    // The parameter is limited before the velocity offset and again after it, so a soft hit at low
    // drive stops at 0: 0.1 with an offset of -0.25 gives no drive.
    driveAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, juce::jlimit (0.0f, 1.0f, p.drive) + driveOffset));
    outputGain.setTargetValue ((float) std::pow (10.0, 0.05 * (double) juce::jlimit (-24.0f, 12.0f, p.outputDb)));
    const double decaySamples = std::max (1.0, (double) juce::jlimit (15.0f, 800.0f, p.decayMs) * 0.001 * sr);
    // The envelope falls by 60 dB over decayMs: 100 ms at 48000 is 4800 samples and a factor of
    // about 0.99856.
    decayMul = (float) std::pow (0.001, 1.0 / decaySamples);
}

//==============================================================================
// Rendering

// The synth envelope is the one-shot shape both layers share, here with no end limit from a source.
float HatDsp::synthEnvelopeAt (double t) const noexcept
{
    const koband::OneShotEnv env { params.synAttackMs, params.synDecayMs, params.synSustain, params.synLengthMs,
                                   params.synReleaseMs };
    // The time is in milliseconds. The huge second argument stands for a source that never ends,
    // and process uses the same number when it works out the sustain range.
    return env.valueAt (t, 1.0e12);
}

void HatDsp::refreshDrive (float amount) noexcept
{
    // The normalisation costs a tanh, so it is worked out when the drive moves, not on every frame.
    if (amount == driveKey)
        return;
    driveKey = amount;
    driveK = 8.0f * amount + 0.05f;
    // This normalisation lets an input of 0.5 come out as 0.5 at any drive. With no drive k is
    // 0.05 and the curve is almost a straight line of slope 1; at full drive k is 8.05 and small
    // signals are raised about fourfold. The 0.05 also keeps the divisor from being zero.
    driveNorm = 0.5f / std::tanh (0.5f * driveK);
}

void HatDsp::endHit() noexcept
{
    active = false;
    env = 0.0f;
    holdEnv = 0.0f;
    for (auto* st : { noiseBpState, toneHpState, noiseBpStateR, toneHpStateR, lowBandState, lowBandStateR })
        st[0] = st[1] = 0.0f;
    // Anything that renders after the hit reads the smoothers' current values without advancing
    // them, so they are put on their targets here.
    snapAll();
}

// Runs layer B through the drive curve and output gain it would meet inside a hit, but with
// constant values. Callers have to snap the smoothers first, as process does when idle and endHit
// does at the end of a hit. It adds to the output.
void HatDsp::renderLayerBAlone (float* const* out, int numOut, int start, int end, const float* layerB)
{
    refreshDrive (driveAmount.getCurrentValue());
    const float k = driveK, c = driveNorm, gain = outputGain.getCurrentValue();
    for (int i = start; i < end; ++i)
    {
        const float b = c * koband::dsp::fastTanh (k * layerB[i]) * gain;
        for (int ch = 0; ch < numOut; ++ch)
            out[ch][i] += b;
    }
}

// Renders one hit and returns how many frames it produced, fewer than asked when the hit ends
// inside the block. The template flags let the compiler drop unused stages from the frame loop;
// with extras off, the resonance, low band, two-partial bank, ring and hold are all skipped, so
// process has to set it when any of them is needed.
template <bool stereo, bool crossMod, bool extras>
int HatDsp::renderVoice (float* const* out, int numOut, int numSamples, const float* layerB, const BlockSetup& setup)
{
    const bool toneMoving = extras && setup.toneMoving;
    const bool lowMoving = extras && setup.lowMoving;
    const bool pair = extras && setup.pair;
    const bool ringActive = extras && ringOn;
    const bool hold = extras && holdOn;
    const float bankGain = setup.bankGain;
    const float* const pl = setup.panLeft;
    const float* const pr = setup.panRight;
    const float oscBase = (float) (baseFrequency / sampleRate);
    const float weightA = params.layerAWeight;

    // The coefficients live for one block and are recomputed when the smoothed corner or damping
    // moves; the filter memories stay in the voice and carry the sound across blocks.
    Svf noiseSvf, toneSvf, lowSvf;
    PowerPair blend, lowMix, cross;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Smoothers.
        blend.update (metalWeight.getNextValue(), noiseWeight.getNextValue());
        const float gTone = toneG.getNextValue();
        const float gNoise = noiseG.getNextValue();
        refreshDrive (driveAmount.getNextValue());
        const float outGain = outputGain.getNextValue();
        const float pitch = pitchRatio.getNextValue();
        const float mGain = metalGain.getNextValue();
        const float nGain = noiseGain.getNextValue();

        float damping = flatDamping, comp = 1.0f;
        if (toneMoving)
        {
            damping = toneDamping.getNextValue();
            comp = toneComp.getNextValue();
        }
        float gLow = 0.0f, lowGain = 0.0f;
        if (lowMoving)
        {
            lowMix.update (lowDry.getNextValue(), lowWet.getNextValue());
            gLow = lowBandG.getNextValue();
            lowGain = lowBandGain.getNextValue();
        }
        if (crossMod)
            cross.update (xmodDry.getNextValue(), xmodRing.getNextValue());

        // 2-3. Oscillators.
        const float o = pitch * oscBase;
        float metalL = 0.0f, metalR = 0.0f;
        float s[6];
        auto sumBank = [&] (const float* t, float& left, float& right)
        {
            if (pair)
            {
                if (stereo)
                {
                    left = pl[0] * t[4] + pl[1] * t[5];
                    right = pr[0] * t[4] + pr[1] * t[5];
                }
                else
                {
                    left = t[4] + t[5];
                }
            }
            else if (stereo)
            {
                left = pl[0] * t[0] + pl[1] * t[1] + pl[2] * t[2] + pl[3] * t[3] + pl[4] * t[4] + pl[5] * t[5];
                right = pr[0] * t[0] + pr[1] * t[1] + pr[2] * t[2] + pr[3] * t[3] + pr[4] * t[4] + pr[5] * t[5];
            }
            else
            {
                left = t[0] + t[1] + t[2] + t[3] + t[4] + t[5];
            }
        };

        if (! crossMod)
        {
            // An increment of at most 0.45 keeps each oscillator under half the sample rate and
            // lets squareStep wrap with one subtraction.
            for (int j = 0; j < 6; ++j)
                s[j] = squareStep (phases[j], std::min (ratios[j] * o, 0.45f));
            sumBank (s, metalL, metalR);
        }
        else
        {
            float inc[6];
            // Cross-modulation makes sum tones above either input, so the oscillators take two
            // half steps per frame and the decimator folds the pair into one sample.
            for (int j = 0; j < 6; ++j)
                inc[j] = std::min (ratios[j] * o, 0.45f) * 0.5f;
            float firstL = 0.0f, firstR = 0.0f, secondL = 0.0f, secondR = 0.0f;
            for (int sub = 0; sub < 2; ++sub)
            {
                for (int j = 0; j < 6; ++j)
                    s[j] = squareStep (phases[j], inc[j]);
                float t[6];
                if (pair)
                {
                    t[4] = s[4] * (cross.a + cross.b * s[5]);
                    t[5] = s[5] * (cross.a + cross.b * s[4]);
                }
                else
                {
                    // Each product reads the plain oscillators in s, not the results in t, so the
                    // order of the loop has no effect. The last one is modulated by the first.
                    for (int j = 0; j < 6; ++j)
                        t[j] = s[j] * (cross.a + cross.b * s[j == 5 ? 0 : j + 1]);
                }
                if (sub == 0)
                    sumBank (t, firstL, firstR);
                else
                    sumBank (t, secondL, secondR);
            }
            metalL = decimator.downsample (firstL, secondL);
            if (stereo)
                metalR = decimatorR.downsample (firstR, secondR);
        }
        // bankGain is one over the square root of the number of partials, 0.408 for six or 0.707
        // for two, which brings the sum of unrelated unit-power waves back to unit power.
        metalL = metalL * mGain * bankGain;
        if (stereo)
            metalR = metalR * mGain * bankGain;

        // 4-6. Noise, its band-pass and the Ring.
        noiseSvf.set (gNoise, noiseBandDamping);
        noiseState = xorshift (noiseState);
        float bp, lp;
        noiseSvf.run (colour.process (uniformWhite (noiseState)), noiseBpState, bp, lp);
        float nb = noiseBandDamping * bp;
        if (ringActive)
            nb = ring.process (nb, ringGain);

        // 7-8. Stereo noise and the blend.
        float xL, xR = 0.0f;
        if (stereo)
        {
            noiseStateR = xorshift (noiseStateR);
            noiseSvf.run (colourR.process (uniformWhite (noiseStateR)), noiseBpStateR, bp, lp);
            float nR = noiseBandDamping * bp;
            if (ringActive)
                nR = ringR.process (nR, ringGain);
            // The right generator supplies the side signal: it is added on the left and subtracted
            // on the right, so it cancels when the channels are summed, and the width sets its
            // level.
            nR = nR * sideWidth * nGain;
            const float mid = nb * nGain;
            xL = blend.a * metalL + blend.b * (sideLaw * (mid + nR));
            xR = blend.a * metalR + blend.b * (sideLaw * (mid - nR));
        }
        else
        {
            xL = blend.a * metalL + blend.b * (nb * nGain);
        }

        // 9. Drive (with layer B's drive of step 14: the curves of a frame all at once).
        const float k = driveK, c = driveNorm;
        const float sourceB = layerB != nullptr ? layerB[i] : 0.0f;
        alignas (16) float curved[4];
        // One call computes four curves: left, right, the average of both and layer B. In mono the
        // unused lanes are computed as well but not read in the output.
        koband::dsp::fastTanh (koband::dsp::Float4 (k * xL, k * xR, 0.5f * k * (xL + xR), k * sourceB)).store (curved);
        float dL, dR = 0.0f;
        if (stereo)
        {
            const float l = c * curved[0];
            const float r = c * curved[1];
            const float m = c * curved[2];
            const float side = 0.5f * (l + r);
            // The average of the two driven channels is replaced by the driven average. A mono sum
            // of the output then equals the mono mix sent through the drive, while the difference
            // between left and right stays as it was.
            dL = l + m - side;
            dR = r + m - side;
        }
        else
        {
            dL = c * curved[0];
        }

        // 10. Tone high-pass.
        toneSvf.set (gTone, damping);
        toneSvf.run (dL, toneHpState, bp, lp);
        // Input minus damped band-pass minus low-pass leaves the high-pass output.
        float hL = dL - damping * bp - lp;
        float hR = 0.0f;
        if (toneMoving)
            hL *= comp;
        if (stereo)
        {
            toneSvf.run (dR, toneHpStateR, bp, lp);
            hR = dR - damping * bp - lp;
            if (toneMoving)
                hR *= comp;
        }

        // 11. Low band, fed with the drive output.
        if (lowMoving)
        {
            lowSvf.set (gLow, lowBandDamping);
            // The low band reads dL, not hL, because the tone high-pass has already taken most of
            // the lows out of hL.
            lowSvf.run (dL, lowBandState, bp, lp);
            hL = hL * lowMix.a + ((bp * lowBandDamping) * lowGain) * lowMix.b;
            if (stereo)
            {
                lowSvf.run (dR, lowBandStateR, bp, lp);
                hR = hR * lowMix.a + ((bp * lowBandDamping) * lowGain) * lowMix.b;
            }
        }

        // 12. Amplitude envelope with the hold tail.
        if (attackLeft > 0)
        {
            // The ramp adds equal steps, and the limit catches rounding that would carry it past
            // 1. The hold tail follows the attack so that both decays start from the same level.
            env += attackStep;
            --attackLeft;
            if (env > 1.0f)
                env = 1.0f;
            if (hold)
                holdEnv = env;
        }
        else
        {
            env *= decayMul;
            if (hold)
                holdEnv *= holdMul;
        }
        // Mixes the short decay with the longer hold tail. With a share of 0.5 it is their
        // average, so late in the hit the tail carries the sound.
        const float a = hold ? env + (holdEnv - env) * holdBlend : env;

        // 13. Synth envelope.
        const float e = sampleCount >= setup.sustainFrom && sampleCount <= setup.sustainUntil
                            ? setup.sustainLevel
                            : synthEnvelopeAt ((double) sampleCount * 1000.0 / sampleRate);
        ++sampleCount;

        // 14-15. Layer B and the output.
        const float b = layerB != nullptr ? c * curved[3] * outGain : 0.0f;
        const float gain = a * makeupScale * outputScale * velocityGain * outGain * weightA * e;
        if (stereo)
        {
            const float yL = hL * gain + b;
            const float yR = hR * gain + b;
            if (numOut == 1)
            {
                out[0][i] += 0.5f * (yL + yR);
            }
            else
            {
                out[0][i] += yL;
                out[1][i] += yR;
                for (int ch = 2; ch < numOut; ++ch)
                    out[ch][i] += 0.5f * (yL + yR);
            }
        }
        else
        {
            const float y = hL * gain + b;
            for (int ch = 0; ch < numOut; ++ch)
                out[ch][i] += y;
        }

        // 16. The hit ends once the envelope is 80 dB down.
        if (attackLeft == 0 && a < 1e-4f)
        {
            endHit();
            return i + 1;
        }
    }
    return numSamples;
}

// Adds one block to the buffer. layerB may be null; otherwise it needs a sample for each frame of
// the buffer. With no hit running, the smoothers jump to their targets and at most layer B is
// rendered.
void HatDsp::process (juce::AudioBuffer<float>& buffer, const float* layerB)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    if (! active)
    {
        snapAll();
        if (layerB == nullptr)
            return;
    }

    // The pointer array holds eight channels, so any beyond that are left as they came.
    const int numOut = std::min (numChannels, 8);
    float* out[8] {};
    for (int ch = 0; ch < numOut; ++ch)
        out[ch] = buffer.getWritePointer (ch);

    if (! active)
    {
        renderLayerBAlone (out, numOut, 0, numSamples, layerB);
        return;
    }

    BlockSetup setup;
    // A stage counts as in use while its value is off neutral or still ramping back, so that
    // switching it off does not cut the ramp short.
    setup.toneMoving = toneDamping.getTargetValue() != flatDamping || toneDamping.isSmoothing();
    setup.lowMoving = lowWet.getTargetValue() > 0.0f || lowWet.isSmoothing();
    setup.pair = params.metalBank != 0;
    setup.bankGain = setup.pair ? 0.70710677f : 0.40824828f;
    setup.panLeft = setup.pair ? pairPanL : panL;
    setup.panRight = setup.pair ? pairPanR : panR;

    // Between the end of the synth envelope's decay and the start of its release its value is the sustain
    // level itself: the samples surely inside (a microsecond's margin on either side against the rounding
    // of the time) take it without the evaluation.
    {
        const double attack = std::max ((double) params.synAttackMs, 0.0);
        const double decay = std::max ((double) params.synDecayMs, 0.001);
        const double release = std::max ((double) params.synReleaseMs, 0.001);
        const double end = std::min (1.0e12, (double) params.synLengthMs + release);
        const double perMs = sampleRate / 1000.0;
        const double from = std::ceil ((attack + decay + 1.0e-3) * perMs);
        const double until = std::floor ((end - release - 1.0e-3) * perMs);
        // Converting a double outside the range of int64_t is undefined, so large values are
        // replaced by the limits. A NaN fails the comparisons and gives an empty range, which
        // sends each frame through the full envelope.
        setup.sustainFrom = from < 9.0e18 ? (int64_t) from : INT64_MAX;
        setup.sustainUntil = until > -9.0e18 ? (until < 9.0e18 ? (int64_t) until : INT64_MAX) : INT64_MIN;
        setup.sustainLevel = std::clamp (params.synSustain, 0.0f, 1.0f);
    }

    if (ringOn)
    {
        // Set up once per block rather than per frame because it takes several trigonometric
        // calls. The amount and tuning can therefore move during a hit without clearing the line.
        ring.setUp (params.noiseRing, params.noiseRingHz, sampleRate);
        if (stereoOn)
            ringR.setUp (params.noiseRing, params.noiseRingHz, sampleRate);
    }

    // These stages share one template flag, which keeps the number of compiled variants at eight;
    // renderVoice then tests each of them separately.
    const bool extras = ringOn || holdOn || setup.toneMoving || setup.lowMoving || setup.pair;
    int done;
    if (stereoOn)
    {
        if (xmodOn)
            done = extras ? renderVoice<true, true, true> (out, numOut, numSamples, layerB, setup)
                          : renderVoice<true, true, false> (out, numOut, numSamples, layerB, setup);
        else
            done = extras ? renderVoice<true, false, true> (out, numOut, numSamples, layerB, setup)
                          : renderVoice<true, false, false> (out, numOut, numSamples, layerB, setup);
    }
    else
    {
        if (xmodOn)
            done = extras ? renderVoice<false, true, true> (out, numOut, numSamples, layerB, setup)
                          : renderVoice<false, true, false> (out, numOut, numSamples, layerB, setup);
        else
            done = extras ? renderVoice<false, false, true> (out, numOut, numSamples, layerB, setup)
                          : renderVoice<false, false, false> (out, numOut, numSamples, layerB, setup);
    }

    // A hit that ends inside the block leaves frames over, and layer B has to go on through them.
    if (done < numSamples && layerB != nullptr)
        renderLayerBAlone (out, numOut, done, numSamples, layerB);
}
