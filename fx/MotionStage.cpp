#include "fx/MotionStage.h"
#include "dsp/FastMath.h"
#include <algorithm>
#include <cmath>

namespace tovra::fx
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double pi = 3.14159265358979323846;

inline float clampf (float x, float lo, float hi) noexcept { return std::min (hi, std::max (lo, x)); }

// x - floor(x), without a library call: the truncation is the floor for the non-negative phases here (and
// corrected below zero); both forms round the same exact difference.
inline double frac (double x) noexcept
{
    // A free-running phase after its step lies in [0, 2): at most one whole cycle to take off.
    if (x >= 0.0 && x < 2.0)
        return x >= 1.0 ? x - 1.0 : x;
    if (! (std::abs (x) < 4.0e15))
        return x - std::floor (x);
    const double r = x - (double) (int64_t) x;
    return r < 0.0 ? r + 1.0 : r;
}

// The Ensemble taps' phase offsets in cycles: three taps a third apart, the right channel's a quarter on.
constexpr double tapPhases[6] = { 0.0, 1.0 / 3.0, 2.0 / 3.0, 0.25, 0.25 + 1.0 / 3.0, 0.25 + 2.0 / 3.0 };

// Triangle oscillator: -1 at 0, +1 at 0.5.
inline float triangle (double f) noexcept { return (float) (1.0 - 4.0 * std::abs (f - 0.5)); }

using koband::dsp::Float4;

// The one-pole coefficient g / (1 + g), g = tan(pi hz / rate), for four frequencies; piOverRate = pi / rate.
inline Float4 onePoleG (Float4 hz, Float4 piOverRate) noexcept
{
    return koband::dsp::fastTanOverOnePlusTan (hz * piOverRate);
}
// One sample of the Phase path for both channels (lanes 0 and 1). A stage with state s takes u to
// a u + b s (a = 2G - 1, b = 2 (1 - G)) and moves its state on by 2 (u - s) G. The stages are composed four
// at a time: u4 = a^4 u0 + (b a^3 s0 + b a^2 s1 + b a s2 + b s3), and so on for the stages between, the
// terms of the states worked out beside the input's path, and so is the feedback signal: the loop from one
// sample's input through the feedback to the next sample's input waits for two steps and the saturator
// instead of twelve steps and the saturator. The values are those of the stage-by-stage form to rounding.
// The one-pole high-pass and low-pass outputs are (u - s)(1 - g) and g u + (1 - g) s, each state moving on
// by 2 (x - s) g.
struct PhaseState
{
    Float4 stages[8], fb, highPass, lowPass;
};

// The per-sample quantities of the Phase path that depend only on the coefficients G (all-pass), gh (feedback
// high-pass) and gl (feedback low-pass), worked out ahead for a piece: sample i's left and right values sit
// side by side at 2 i. The powers a^k and terms b a^k are those of the composition above; passHigh =
// gl (1 - gh) and fbSlope = passHigh a^8 make the feedback signal affine in the input; the doubled
// coefficients move the states on (2 (u - s) G is (u - s) 2G, doubling being exact).
struct PhaseCoefficients
{
    enum
    {
        allPass2, // 2 G
        power1, power2, power3, power4,
        term0, term1, term2, term3,
        passHigh, fbSlope,
        lowKeep, highKeep, // 1 - gl, 1 - gh
        highPass2, lowPass2, // 2 gh, 2 gl
        count
    };
    alignas (16) float values[count][2 * MotionStage::pieceLength];

    // Samples i and i + 1 from lanes (left i, right i, left i + 1, right i + 1) of G, gh and gl.
    KOBAND_DSP_INLINE void setTwo (int i, Float4 G, Float4 gh, Float4 gl) noexcept
    {
        const Float4 one (1.0f), two (2.0f);
        const Float4 a = two * G - one, b = two * (one - G);
        const Float4 a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
        const Float4 high = gl * (one - gh);
        const Float4 v[count] = { two * G, a, a2, a3, a4, b, b * a, b * a2, b * a3, high, high * (a4 * a4),
                                  one - gl, one - gh, two * gh, two * gl };
        for (int k = 0; k < count; ++k)
            v[k].store (values[k] + 2 * i);
    }
    // Samples i to i + 3 from four samples of each channel's G, gh and gl.
    KOBAND_DSP_INLINE void setFour (int i, const Float4* G, const Float4* gh, const Float4* gl) noexcept
    {
        using koband::dsp::interleaveLow, koband::dsp::interleaveHigh;
        setTwo (i, interleaveLow (G[0], G[1]), interleaveLow (gh[0], gh[1]), interleaveLow (gl[0], gl[1]));
        setTwo (i + 2, interleaveHigh (G[0], G[1]), interleaveHigh (gh[0], gh[1]), interleaveHigh (gl[0], gl[1]));
    }
    // Lanes (left, right, 0, 0) of quantity k at sample i.
    KOBAND_DSP_INLINE Float4 at (int k, int i) const noexcept { return Float4::loadPair (values[k] + 2 * i); }
};

void loadPhase (const MotionStage::Slot& slot, PhaseState& st) noexcept
{
    for (int s = 0; s < 8; ++s)
        st.stages[s] = Float4::load (slot.allPassState[s]);
    st.fb = Float4::load (slot.fbState);
    st.highPass = Float4::load (slot.fbHighPassState);
    st.lowPass = Float4::load (slot.fbLowPassState);
}

void storePhase (const PhaseState& st, MotionStage::Slot& slot) noexcept
{
    for (int s = 0; s < 8; ++s)
        st.stages[s].store (slot.allPassState[s]);
    st.fb.store (slot.fbState);
    st.highPass.store (slot.fbHighPassState);
    st.lowPass.store (slot.fbLowPassState);
}

// The part of four all-pass stages that comes from their states s[0..3]: terms[k] = b a^k, and
// q[j] = sum over i < j + 1 of b a^(j - i) s[i], so that stage j + 1's input is a^(j + 1) u0 + q[j].
KOBAND_DSP_INLINE void stateTerms (const Float4* s, const Float4* terms, Float4* q) noexcept
{
    q[0] = terms[0] * s[0];
    q[1] = terms[1] * s[0] + terms[0] * s[1];
    q[2] = (terms[2] * s[0] + terms[1] * s[1]) + terms[0] * s[2];
    q[3] = (terms[3] * s[0] + terms[2] * s[1]) + (terms[1] * s[2] + terms[0] * s[3]);
}

KOBAND_DSP_INLINE Float4 phaseStep (PhaseState& st, Float4 x, float fade, float feedback, const PhaseCoefficients& k,
                                    int i, float mix) noexcept
{
    using C = PhaseCoefficients;
    const Float4 powers[4] = { k.at (C::power1, i), k.at (C::power2, i), k.at (C::power3, i), k.at (C::power4, i) };
    const Float4 terms[4] = { k.at (C::term0, i), k.at (C::term1, i), k.at (C::term2, i), k.at (C::term3, i) };
    Float4 q[4], r[4];
    stateTerms (st.stages, terms, q);
    stateTerms (st.stages + 4, terms, r);

    // The feedback signal of this sample is affine in its input u0 as well: the high-pass output
    // (u8 - h)(1 - gh) and the low-pass output gl hp + (1 - gl) l, with u8 = a^8 u0 + (a^4 q[3] + r[3]).
    const Float4 a4 = powers[3];
    const Float4 fbOffset = k.at (C::passHigh, i) * ((a4 * q[3] + r[3]) - st.highPass) + k.at (C::lowKeep, i) * st.lowPass;

    const Float4 u0 = x + Float4 (fade * feedback) * koband::dsp::fastTanh (st.fb);
    st.fb = k.at (C::fbSlope, i) * u0 + fbOffset;

    Float4 u[8];
    u[0] = u0;
    for (int j = 1; j < 4; ++j)
        u[j] = powers[j - 1] * u0 + q[j - 1];
    const Float4 u4 = a4 * u0 + q[3];
    u[4] = u4;
    for (int j = 1; j < 4; ++j)
        u[4 + j] = powers[j - 1] * u4 + r[j - 1];
    const Float4 u8 = a4 * u4 + r[3];
    const Float4 G2 = k.at (C::allPass2, i);
    for (int j = 0; j < 8; ++j)
        st.stages[j] = st.stages[j] + (u[j] - st.stages[j]) * G2;

    // The feedback filters' states: a high-pass at fc / 6, then a low-pass at 6 fc.
    const Float4 dh = u8 - st.highPass;
    const Float4 hp = dh * k.at (C::highKeep, i);
    st.highPass = st.highPass + dh * k.at (C::highPass2, i);
    st.lowPass = st.lowPass + (hp - st.lowPass) * k.at (C::lowPass2, i);

    return x + (u8 - x) * Float4 (mix);
}

// Advances a smoother over `length` samples toward a fixed target into out, as `advance` would. Once a step
// leaves the value unchanged every later step does too: the rest is filled in. Returns the index from which
// the values stay the same.
int smoothInto (OnePoleSmoother& s, float target, float* out, int length) noexcept
{
    int i = 0;
    if (! s.primed && length > 0)
    {
        s.primed = true;
        s.value = target;
        out[i++] = target;
    }
    float v = s.value;
    int restFrom = length;
    for (; i < length; ++i)
    {
        const float next = v + (target - v) * s.coef;
        if (next == v)
        {
            restFrom = i;
            std::fill (out + i, out + length, v);
            break;
        }
        v = next;
        out[i] = v;
    }
    s.value = v;
    return restFrom;
}

// Four taps at once: tap j reads rings[j] `delays[j]` samples before the input about to be written (the
// ring's latest value is one sample back), by the four-point cubic Hermite form on the ages i - 2 .. i + 1
// around i = trunc(delay). Those four values lie side by side in the ring unless they wrap around its end.
KOBAND_DSP_INLINE Float4 readTaps (const CubicRing* const rings[4], Float4 delays) noexcept
{
    const auto whole = koband::dsp::truncate (delays);
    const Float4 f = delays - koband::dsp::toFloat (whole);
    alignas (16) int32_t ages[4];
    whole.store (ages);
    Float4 rows[4];
    for (int j = 0; j < 4; ++j)
    {
        const CubicRing& ring = *rings[j];
        const int start = (ring.writePos - 2 - ages[j]) & ring.mask;
        const float* b = ring.buffer.data();
        rows[j] = start + 3 <= ring.mask ? Float4::load (b + start)
                                         : Float4 (b[start], b[(start + 1) & ring.mask], b[(start + 2) & ring.mask],
                                                   b[(start + 3) & ring.mask]);
    }
    koband::dsp::transpose (rows[0], rows[1], rows[2], rows[3]);
    return cubicHermite (rows[3], rows[2], rows[1], rows[0], f);
}

// Four consecutive samples' taps on one ring: lane j reads `delays[j]` samples before the input of the run's
// sample j, as readTaps does for that sample, before any of the run's writes. It reads what the
// sample-by-sample form reads as long as every delay is at least 5 samples (the newest value a lane reads is
// then older than the run).
KOBAND_DSP_INLINE Float4 readRun (const CubicRing& ring, Float4 delays) noexcept
{
    const auto whole = koband::dsp::truncate (delays);
    const Float4 f = delays - koband::dsp::toFloat (whole);
    alignas (16) int32_t ages[4];
    whole.store (ages);
    Float4 rows[4];
    const float* b = ring.buffer.data();
    const int mask = ring.mask, from = ring.writePos - 2;
    for (int j = 0; j < 4; ++j)
    {
        const int start = (from + j - ages[j]) & mask;
        rows[j] = start + 3 <= mask ? Float4::load (b + start)
                                    : Float4 (b[start], b[(start + 1) & mask], b[(start + 2) & mask], b[(start + 3) & mask]);
    }
    koband::dsp::transpose (rows[0], rows[1], rows[2], rows[3]);
    return cubicHermite (rows[3], rows[2], rows[1], rows[0], f);
}

// Writes four values at the ring's write position and moves it on by four.
inline void pushFour (CubicRing& ring, Float4 v) noexcept
{
    float* b = ring.buffer.data();
    const int at = ring.writePos, mask = ring.mask;
    if (at + 3 <= mask)
        v.store (b + at);
    else
    {
        alignas (16) float values[4];
        v.store (values);
        for (int j = 0; j < 4; ++j)
            b[(at + j) & mask] = values[j];
    }
    ring.writePos = (at + 4) & mask;
}
} // namespace

void MotionStage::Slot::clearState() noexcept
{
    left.clear();
    right.clear();
    for (auto* s : { dcState, fbHighPassState, fbLowPassState, fbState })
        std::fill (s, s + 4, 0.0f);
    for (auto& stage : allPassState)
        std::fill (std::begin (stage), std::end (stage), 0.0f);
}

struct MotionStage::Piece
{
    // Controls, per sample.
    alignas (16) float depth[pieceLength];
    alignas (16) float feedback[pieceLength];
    alignas (16) float mix[pieceLength];
    alignas (16) float pitch[pieceLength];       // log2 of the pitch, then the pitch in Hz
    alignas (16) float lfo[2][pieceLength];      // the triangle of each channel (Jet, Phase)
    alignas (16) float slowArg[6][pieceLength];  // the Ensemble taps' sine arguments, left taps then right
    alignas (16) float fastArg[6][pieceLength];
    // Jet: the comb delay of each channel.
    alignas (16) float jetDelay[2][pieceLength];
    // Phase: the quantities of the all-pass, feedback high-pass and feedback low-pass coefficients.
    PhaseCoefficients phase;
    // Ensemble: the six tap delays and the equal-power gains.
    alignas (16) float tapDelay[6][pieceLength];
    float wetGain = 0.0f, dryGain = 1.0f, gainsMix = -1.0f;
    bool uses[3] {};
};

MotionStage::MotionStage()
{
    slots[0].configured = slots[1].configured = true;
    slots[0].mode = slots[1].mode = 0;
}

void MotionStage::prepare (double rate, int)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    const int n = (int) std::ceil (longestDelaySeconds * sampleRate);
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

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const int n = buffer.getNumSamples();

    // Phase on its own: each piece's controls are worked out before the piece before it is rendered, so that
    // its rendering can work out the coefficients of the next piece's first samples too.
    if (! crossfading && slots[current].mode == 1)
    {
        Piece pieces[2];
        pieces[0].uses[1] = pieces[1].uses[1] = true;
        preparePiece (pieces[0], std::min (pieceLength, n), params);
        preparePhaseGroup (pieces[0], 0);
        for (int start = 0, k = 0; start < n; start += pieceLength, k = 1 - k)
        {
            const int length = std::min (pieceLength, n - start);
            Piece* next = nullptr;
            if (start + length < n)
            {
                next = &pieces[1 - k];
                preparePiece (*next, std::min (pieceLength, n - start - length), params);
            }
            renderPhasePiece (slots[current], pieces[k], next, left + start, right + start, length);
        }
        return;
    }

    // The slots' modes stay as they are for the whole call; a crossfade may end on the way.
    Piece piece;
    piece.uses[slots[current].mode] = true;
    if (crossfading)
        piece.uses[slots[1 - current].mode] = true;

    for (int start = 0; start < n; start += pieceLength)
    {
        const int length = std::min (pieceLength, n - start);
        preparePiece (piece, length, params);

        // Jet on its own (no crossfade): the piece in one loop, its states held in registers.
        if (! crossfading && slots[current].mode == 0)
        {
            renderJetPiece (slots[current], piece, left + start, right + start, length);
            continue;
        }
        if (piece.uses[1])
            for (int i = 0; i < length; i += 4)
                preparePhaseGroup (piece, i);

        for (int i = 0; i < length; ++i)
        {
            const float inL = left[start + i], inR = right[start + i];
            float outL, outR;
            render (slots[current], piece, i, inL, inR, outL, outR);

            if (crossfading)
            {
                float bL, bR;
                render (slots[1 - current], piece, i, inL, inR, bL, bR);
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
            left[start + i] = outL;
            right[start + i] = outR;
        }
    }
}

void MotionStage::preparePiece (Piece& piece, int length, const MotionParams& params) noexcept
{
    const float rateTarget = clampf (params.motionRateHz, 0.01f, 20.0f);
    const float depthTarget = clampf (params.motionDepth, 0.0f, 1.0f);
    const float feedbackTarget = clampf (params.motionFeedback, -0.95f, 0.95f);
    const float mixTarget = clampf (params.motionMix, 0.0f, 1.0f);
    const float trackedHz = clampf (params.motionBaseHz > 0.0f ? 2.0f * params.motionBaseHz : 440.0f, 5.0f, 20000.0f);
    const float pitchTarget = std::log2 (trackedHz);
    const bool locked = params.motionPhase >= 0.0;
    const bool needsLfo = piece.uses[0] || piece.uses[1];
    const bool ensemble = piece.uses[2];

    // The controls, smoothed sample by sample.
    float rates[pieceLength], pitchIn[pieceLength];
    smoothInto (rateSmoother, rateTarget, rates, length);
    const bool depthSteady = smoothInto (depthSmoother, depthTarget, piece.depth, length) == 0;
    smoothInto (feedbackSmoother, feedbackTarget, piece.feedback, length);
    smoothInto (mixSmoother, mixTarget, piece.mix, length);
    bool pitchSteady = false;
    if (smoothInto (pitchSmoother1, pitchTarget, pitchIn, length) == 0)
        pitchSteady = smoothInto (pitchSmoother2, pitchIn[0], piece.pitch, length) == 0;
    else
        for (int i = 0; i < length; ++i)
            piece.pitch[i] = pitchSmoother2.advance (pitchIn[i]);

    // The phases. The steps change only while the rate moves.
    float stepRate = -1.0f;
    double step = 0.0, step2 = 0.0;
    // Free-running with both phases within a cycle (as they stay once they run freely), each step wraps at
    // most once and the oscillators read the phases as they are: frac without its general cases.
    if (! locked && ! ensemble && phase >= 0.0 && phase < 1.0 && phase2 >= 0.0 && phase2 < 1.0)
    {
        lockPrimed = false;
        double ph = phase, ph2 = phase2;
        for (int i = 0; i < length; ++i)
        {
            const float rate = rates[i];
            if (rate != stepRate)
            {
                stepRate = rate;
                step = rate / sampleRate;
                step2 = (0.5 * rate + 5.0) / sampleRate;
            }
            ph += step;
            if (ph >= 1.0)
                ph -= 1.0;
            ph2 += step2;
            if (ph2 >= 1.0)
                ph2 -= 1.0;
            if (needsLfo)
            {
                double ahead = ph + 0.25;
                if (ahead >= 1.0)
                    ahead -= 1.0;
                piece.lfo[0][i] = triangle (ph);
                piece.lfo[1][i] = triangle (ahead);
            }
        }
        phase = ph;
        phase2 = ph2;
    }
    else for (int i = 0; i < length; ++i)
    {
        const float rate = rates[i];
        if (rate != stepRate)
        {
            stepRate = rate;
            step = rate / sampleRate;
            step2 = (0.5 * rate + 5.0) / sampleRate;
        }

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
            phase = frac (phase + step);
        }
        phase2 = frac (phase2 + step2);

        if (needsLfo)
        {
            piece.lfo[0][i] = triangle (frac (phase));
            piece.lfo[1][i] = triangle (frac (phase + 0.25));
        }
        if (ensemble)
        {
            // Wrapped in double first, the phases keep full precision in single-precision sines. Every tap
            // offset lies below one cycle, so a tap's phase wraps at most once past the wrapped phase.
            const double slow = frac (phase), fast = frac (phase2);
            for (int tap = 0; tap < 6; ++tap)
            {
                const double a = slow + tapPhases[tap], b = fast + tapPhases[tap];
                piece.slowArg[tap][i] = (float) (twoPi * (a >= 1.0 ? a - 1.0 : a));
                piece.fastArg[tap][i] = (float) (twoPi * (b >= 1.0 ? b - 1.0 : b));
            }
        }
    }

    // The rest four samples at a time. A last, partial group works on copies of the last sample's controls in
    // lanes that are never read.
    for (int i = length; i < ((length + 3) & ~3); ++i)
    {
        for (auto* a : { piece.depth, piece.pitch, piece.lfo[0], piece.lfo[1] })
            a[i] = a[length - 1];
        for (int tap = 0; tap < 6; ++tap)
        {
            piece.slowArg[tap][i] = piece.slowArg[tap][length - 1];
            piece.fastArg[tap][i] = piece.fastArg[tap][length - 1];
        }
    }
    const float sr = (float) sampleRate;
    const Float4 rateLanes (sr);
    // Jet: the comb delay runs from one period times 2^depth (lfo -1) to one period over 2^depth (lfo +1).
    auto combRange = [sr, rateLanes] (Float4 pitchHz, Float4 depth, Float4& longest, Float4& shortest)
    {
        const Float4 f = koband::dsp::select (pitchHz < Float4 (15.0f), Float4 (15.0f), koband::dsp::min (pitchHz, Float4 (0.45f * sr)));
        const Float4 period = rateLanes / f;
        longest = period * koband::dsp::fastExp2 (depth);
        shortest = period * koband::dsp::fastExp2 (Float4 (0.0f) - depth);
    };
    // With the pitch and the depth at rest over the piece, their exponentials are the same in every lane.
    const bool steady = pitchSteady && depthSteady;
    Float4 steadyPitch, steadyLongest, steadyShortest;
    if (steady)
    {
        steadyPitch = koband::dsp::fastExp2 (Float4 (piece.pitch[0]));
        if (piece.uses[0])
            combRange (steadyPitch, Float4 (piece.depth[0]), steadyLongest, steadyShortest);
    }
    for (int i = 0; i < length; i += 4)
    {
        const Float4 pitchHz = steady ? steadyPitch : koband::dsp::fastExp2 (Float4::load (piece.pitch + i));
        pitchHz.store (piece.pitch + i);
        const Float4 depth = Float4::load (piece.depth + i);

        if (piece.uses[0])
        {
            Float4 longest = steadyLongest, shortest = steadyShortest;
            if (! steady)
                combRange (pitchHz, depth, longest, shortest);
            for (int c = 0; c < 2; ++c)
            {
                const Float4 lfo = Float4::load (piece.lfo[c] + i);
                const Float4 delay = longest + (lfo + Float4 (1.0f)) * Float4 (0.5f) * (shortest - longest);
                koband::dsp::min (koband::dsp::max (delay, Float4 (2.0f)), Float4 (maxDelay)).store (piece.jetDelay[c] + i);
            }
        }

        if (ensemble)
        {
            // Ensemble: three taps per channel around 12 ms, moved by a slow and a fast sine.
            const Float4 ms ((float) (0.001 * sampleRate));
            for (int tap = 0; tap < 6; ++tap)
            {
                const Float4 slow = koband::dsp::fastSin (Float4::load (piece.slowArg[tap] + i));
                const Float4 fast = koband::dsp::fastSin (Float4::load (piece.fastArg[tap] + i));
                const Float4 delayMs = Float4 (12.0f) + Float4 (2.5f) * depth * slow + Float4 (0.2f) * depth * fast;
                koband::dsp::min (koband::dsp::max (delayMs * ms, Float4 (2.0f)), Float4 (maxDelay)).store (piece.tapDelay[tap] + i);
            }
        }
    }
}

namespace
{
// Phase's sweep frequency for four samples of channel c from i, and its three one-pole coefficients.
KOBAND_DSP_INLINE void sweepCoefficients (const MotionStage::Piece& piece, int i, int c, float sr, Float4 piOverRate, Float4& G,
                                          Float4& gh, Float4& gl) noexcept
{
    const Float4 lfo = Float4::load (piece.lfo[c] + i), depth = Float4::load (piece.depth + i);
    const Float4 fc = koband::dsp::min (koband::dsp::max (Float4::load (piece.pitch + i) * koband::dsp::fastExp2 (Float4 (2.0f) * depth * lfo),
                                                          Float4 (20.0f)),
                                        Float4 (0.45f * sr));
    // fc lies within 20 Hz and 0.45 times the rate, so only 6 fc needs a limit (0.49 times the rate), and
    // fc / 6 stays below 0.075 times the rate: its angle below pi/4.
    G = onePoleG (fc, piOverRate);
    gh = koband::dsp::fastTanOverOnePlusTanBelowQuarterPi ((fc / Float4 (6.0f)) * piOverRate);
    gl = onePoleG (koband::dsp::min (Float4 (6.0f) * fc, Float4 (0.49f * sr)), piOverRate);
}

// Step k (0 to 2) of the Phase coefficients of the four samples from i of piece: the left channel's sweep,
// the right channel's, then the quantities composed from both (G, gh and gl carry the first two steps' results
// to the third). A group of samples takes one step per sample for the group after it: the coefficients depend
// on the controls alone, never on the signal, so they may be worked out at any time before their samples.
KOBAND_DSP_INLINE void workAhead (MotionStage::Piece& piece, int i, int k, float sr, Float4 piOverRate, Float4* G, Float4* gh,
                                  Float4* gl) noexcept
{
    if (k < 2)
        sweepCoefficients (piece, i, k, sr, piOverRate, G[k], gh[k], gl[k]);
    else if (k == 2)
        piece.phase.setFour (i, G, gh, gl);
}
} // namespace

void MotionStage::preparePhaseGroup (Piece& piece, int i) const noexcept
{
    const float sr = (float) sampleRate;
    const Float4 piOverRate ((float) (pi / sampleRate));
    Float4 G[2], gh[2], gl[2];
    for (int c = 0; c < 2; ++c)
        sweepCoefficients (piece, i, c, sr, piOverRate, G[c], gh[c], gl[c]);
    piece.phase.setFour (i, G, gh, gl);
}

void MotionStage::render (Slot& slot, Piece& piece, int i, float inL, float inR, float& outL, float& outR) noexcept
{
    slot.fbFade = std::min (1.0f, slot.fbFade + crossfadeStep);
    const float mix = piece.mix[i];

    if (slot.mode == 2)
    {
        const float in[2] = { inL, inR };
        const CubicRing* const first[4] = { &historyLeft, &historyLeft, &historyLeft, &historyRight };
        const CubicRing* const second[4] = { &historyRight, &historyRight, &historyRight, &historyRight };
        alignas (16) float taps[8];
        readTaps (first, Float4 (piece.tapDelay[0][i], piece.tapDelay[1][i], piece.tapDelay[2][i], piece.tapDelay[3][i])).store (taps);
        readTaps (second, Float4 (piece.tapDelay[4][i], piece.tapDelay[5][i], piece.tapDelay[5][i], piece.tapDelay[5][i])).store (taps + 4);
        const float out[2] = { (0.0f + taps[0] + taps[1] + taps[2]) / 3.0f, (0.0f + taps[3] + taps[4] + taps[5]) / 3.0f };
        // The equal-power gains change only while the mix moves.
        if (mix != piece.gainsMix)
        {
            const float angle = mix * (float) (pi * 0.5);
            piece.wetGain = std::sin (angle);
            piece.dryGain = std::cos (angle);
            piece.gainsMix = mix;
        }
        outL = out[0] * piece.wetGain + in[0] * piece.dryGain;
        outR = out[1] * piece.wetGain + in[1] * piece.dryGain;
        return;
    }

    const Float4 x (inL, inR, 0.0f, 0.0f);
    const Float4 mixLanes (mix);
    if (slot.mode == 0)
    {
        // Jet: the comb read one period back; a 35 Hz high-pass in the loop keeps the feedback free of DC.
        const CubicRing* const rings[4] = { &slot.left, &slot.right, &slot.left, &slot.right };
        const float dL = piece.jetDelay[0][i], dR = piece.jetDelay[1][i];
        const Float4 y = readTaps (rings, Float4 (dL, dR, dL, dR)) * Float4 (1.0f, 1.0f, 0.0f, 0.0f);
        const float g = dcG / (1.0f + dcG);
        Float4 state = Float4::load (slot.dcState);
        const Float4 v = (y - state) * Float4 (g);
        const Float4 lp = state + v;
        (lp + v).store (slot.dcState);
        const Float4 h = y - lp;
        alignas (16) float written[4];
        (x + koband::dsp::fastTanh (h) * Float4 (piece.feedback[i]) * Float4 (slot.fbFade)).store (written);
        slot.left.push (written[0]);
        slot.right.push (written[1]);
        alignas (16) float result[4];
        (x + (y - x) * mixLanes).store (result);
        outL = result[0];
        outR = result[1];
        return;
    }

    // Phase: eight all-pass stages at the sweep frequency, with band-limited feedback.
    PhaseState st;
    loadPhase (slot, st);
    alignas (16) float result[4];
    phaseStep (st, x, slot.fbFade, piece.feedback[i], piece.phase, i, mix).store (result);
    storePhase (st, slot);
    outL = result[0];
    outR = result[1];
}

void MotionStage::renderJetPiece (Slot& slot, Piece& piece, float* left, float* right, int length) noexcept
{
    // Four samples at a time per channel wherever every comb delay of the four is long enough for their taps
    // to lie before the four (readRun); the feedback high-pass runs sample by sample between the reads and the
    // saturator, which then takes four samples at once. Shorter delays go sample by sample (render).
    const float g = dcG / (1.0f + dcG);
    auto oneByOne = [&] (int from, int to)
    {
        for (int k = from; k < to; ++k)
        {
            float outL, outR;
            render (slot, piece, k, left[k], right[k], outL, outR);
            historyLeft.push (left[k]);
            historyRight.push (right[k]);
            left[k] = outL;
            right[k] = outR;
        }
    };
    int i = 0;
    for (; i + 4 <= length; i += 4)
    {
        const Float4 delays[2] = { Float4::load (piece.jetDelay[0] + i), Float4::load (piece.jetDelay[1] + i) };
        if (koband::dsp::anyGreater (koband::dsp::Int4 (5), koband::dsp::truncate (koband::dsp::min (delays[0], delays[1]))))
        {
            oneByOne (i, i + 4);
            continue;
        }

        alignas (16) float fade[4];
        for (int j = 0; j < 4; ++j)
            fade[j] = slot.fbFade = std::min (1.0f, slot.fbFade + crossfadeStep);
        const Float4 mixLanes = Float4::load (piece.mix + i);
        const Float4 feedback = Float4::load (piece.feedback + i);
        CubicRing* rings[2] = { &slot.left, &slot.right };
        float* io[2] = { left + i, right + i };
        for (int c = 0; c < 2; ++c)
        {
            const Float4 y = readRun (*rings[c], delays[c]);
            alignas (16) float ys[4], h[4];
            y.store (ys);
            float state = slot.dcState[c];
            for (int j = 0; j < 4; ++j)
            {
                const float v = (ys[j] - state) * g;
                const float lp = state + v;
                state = lp + v;
                h[j] = ys[j] - lp;
            }
            slot.dcState[c] = state;

            const Float4 x = Float4::load (io[c]);
            pushFour (*rings[c], x + koband::dsp::fastTanh (Float4::load (h)) * feedback * Float4::load (fade));
            pushFour (c == 0 ? historyLeft : historyRight, x);
            (x + (y - x) * mixLanes).store (io[c]);
        }
    }
    oneByOne (i, length);
}

void MotionStage::renderPhasePiece (Slot& slot, Piece& piece, Piece* nextPiece, float* left, float* right, int length) noexcept
{
    // The Phase branch of render, sample by sample, with the history written as the sample loop does and the
    // states held in registers for the piece. The coefficients do not depend on the signal: each group of four
    // samples works out the next group's between its own samples (the last group those of the next piece's
    // first), where the processor has room for them while a sample waits on the feedback loop.
    //
    // That takes three samples: a group that is cut short must have nothing after it. Every piece of a call
    // but its last is pieceLength long, a whole number of groups, so only the last piece of a call (which has
    // no next piece) may end in a partial group.
    static_assert (pieceLength % 4 == 0, "a piece followed by another holds whole groups");
    const float sr = (float) sampleRate;
    const Float4 piOverRate ((float) (pi / sampleRate));
    PhaseState st;
    loadPhase (slot, st);
    float fade = slot.fbFade;
    Float4 G[2], gh[2], gl[2];
    for (int group = 0; group < length; group += 4)
    {
        const int end = std::min (length, group + 4);
        // The group after this one: the rest of this piece, or the next piece's first (none after the last).
        Piece* const ahead = end < length ? &piece : nextPiece;
        const int aheadFrom = end < length ? end : 0;
        jassert (end - group == 4 || ahead == nullptr);
        for (int i = group; i < end; ++i)
        {
            if (ahead != nullptr)
                workAhead (*ahead, aheadFrom, i - group, sr, piOverRate, G, gh, gl);
            fade = std::min (1.0f, fade + crossfadeStep);
            const float inL = left[i], inR = right[i];
            alignas (16) float result[4];
            phaseStep (st, Float4 (inL, inR, 0.0f, 0.0f), fade, piece.feedback[i], piece.phase, i, piece.mix[i]).store (result);
            historyLeft.push (inL);
            historyRight.push (inR);
            left[i] = result[0];
            right[i] = result[1];
        }
    }
    storePhase (st, slot);
    slot.fbFade = fade;
}

} // namespace tovra::fx
