// Motion's Phase mode against a plain reference: the controls smoothed, the oscillator stepped and the eight
// all-pass stages, the feedback high-pass and low-pass run one after another, sample by sample, in double
// precision with the C library's functions, and compared with the stage, which works out the coefficients
// ahead in pieces, four samples at a time, and composes the stages four at a time.
#include <gtest/gtest.h>
#include "fx/MotionStage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using tovra::fx::MotionParams;
using tovra::fx::MotionStage;

namespace
{
class PlainPhase
{
public:
    explicit PlainPhase (double rate) : sr (rate)
    {
        auto coefFor = [rate] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * rate))); };
        rate_.coef = depth_.coef = feedback_.coef = coefFor (0.01);
        pitch1.coef = pitch2.coef = coefFor (0.004);
        mix_.coef = coefFor (0.02);
        lockCoef = 1.0 - std::exp (-1.0 / (0.005 * rate));
    }

    void process (float* left, float* right, int n, const MotionParams& p)
    {
        for (int i = 0; i < n; ++i)
        {
            // The controls, smoothed sample by sample; the pitch as its logarithm, through two smoothers.
            const float rate = rate_.next (std::clamp (p.motionRateHz, 0.01f, 20.0f));
            const float depth = depth_.next (std::clamp (p.motionDepth, 0.0f, 1.0f));
            const float feedback = feedback_.next (std::clamp (p.motionFeedback, -0.95f, 0.95f));
            const float mix = mix_.next (std::clamp (p.motionMix, 0.0f, 1.0f));
            const float hz = std::clamp (p.motionBaseHz > 0.0f ? 2.0f * p.motionBaseHz : 440.0f, 5.0f, 20000.0f);
            const double pitchHz = std::exp2 ((double) pitch2.next (pitch1.next (std::log2 (hz))));

            // The oscillator: free-running, or following the given phase.
            if (p.motionPhase >= 0.0)
            {
                if (! lockPrimed)
                    lockedPhase = p.motionPhase;
                lockPrimed = true;
                lockedPhase += (p.motionPhase - lockedPhase) * lockCoef;
                phase = lockedPhase;
            }
            else
            {
                lockPrimed = false;
                phase = frac (phase + rate / sr);
            }

            float* io[2] = { left + i, right + i };
            for (int c = 0; c < 2; ++c)
            {
                const double lfo = 1.0 - 4.0 * std::abs (frac (phase + 0.25 * c) - 0.5);
                const double x = *io[c];
                const double fc = std::clamp (pitchHz * std::exp2 (2.0 * depth * lfo), 20.0, 0.45 * sr);
                double u = x + feedback * std::tanh (fbState[c]);
                for (double& s : stage[c])
                {
                    const double v = (u - s) * coefficient (fc), lp = s + v;
                    s = lp + v;
                    u = 2.0 * lp - u;
                }
                // The feedback: a high-pass at fc / 6, then a low-pass at 6 fc.
                const double vh = (u - highPass[c]) * coefficient (fc / 6.0), lh = highPass[c] + vh;
                highPass[c] = lh + vh;
                const double vl = ((u - lh) - lowPass[c]) * coefficient (6.0 * fc), ll = lowPass[c] + vl;
                lowPass[c] = ll + vl;
                fbState[c] = ll;
                *io[c] = (float) (x + (u - x) * mix);
            }
        }
    }

private:
    struct Smoother
    {
        float coef = 1.0f, value = 0.0f;
        bool primed = false;
        float next (float target)
        {
            value = primed ? value + (target - value) * coef : target;
            primed = true;
            return value;
        }
    };

    static double frac (double x) { return x - std::floor (x); }
    // The one-pole coefficient g / (1 + g), g = tan(pi f / rate), for f within 1 Hz and 0.49 of the rate.
    double coefficient (double hz) const
    {
        const double g = std::tan (M_PI * std::clamp (hz, 1.0, 0.49 * sr) / sr);
        return g / (1.0 + g);
    }

    double sr;
    Smoother rate_, depth_, feedback_, pitch1, pitch2, mix_;
    double phase = 0.0, lockedPhase = 0.0, lockCoef;
    bool lockPrimed = false;
    double stage[2][8] {}, highPass[2] {}, lowPass[2] {}, fbState[2] {};
};
} // namespace

// Phase on its own at three rates, with the feedback at both ends and between, the sweep from slow to fast and
// reaching the top of its range, the oscillator free or following a given phase, every control moving a third
// of the way in, in blocks of many sizes (pieces of 32 samples, groups of four, partial groups): the stage
// stays within -100 dB of the reference's peak, sample for sample (-114 dB at worst here). The stage computes
// in single precision with its own tangents and tanh (each within a few units in the last place) and groups
// the stages' products otherwise; those roundings, about 1e-7 of the signal at each step, are all that
// separate the two, and the feedback (at most 0.95, through a saturator and a band-pass) carries them on only
// as far as a phaser's memory reaches. A feedback gain 0.1 % off shows at -59 to -72 dB, a sweep frequency
// 0.1 % off at -38 to -55 dB.
TEST (MotionReference, PhaseFollowsThePlainReference)
{
    struct Case
    {
        double rate;
        int block;
        float depth, feedback, mix, rateHz, baseHz;
        bool locked;
        // A third of the way in: the new depth, feedback, mix, rate and pitch.
        float depth2, feedback2, mix2, rateHz2, baseHz2;
    };
    const Case cases[] = {
        { 48000.0, 512, 0.6f, 0.8f, 0.7f, 3.0f, 300.0f, false, 0.3f, 0.5f, 1.0f, 1.0f, 300.0f },
        { 44100.0, 37, 1.0f, -0.95f, 1.0f, 0.01f, 0.0f, false, 0.8f, 0.95f, 0.5f, 20.0f, 150.0f },
        { 96000.0, 1, 0.3f, 0.95f, 0.5f, 20.0f, 5000.0f, false, 1.0f, -0.5f, 0.9f, 8.0f, 9000.0f },
        { 48000.0, 33, 0.7f, 0.5f, 1.0f, 2.0f, 220.0f, true, 0.7f, -0.8f, 0.6f, 2.0f, 880.0f },
        { 44100.0, 35, 0.0f, 0.0f, 1.0f, 5.0f, 60.0f, false, 0.5f, 0.9f, 1.0f, 0.5f, 3.0f },
        { 48000.0, 64, 0.9f, 0.9f, 0.0f, 4.0f, 1000.0f, false, 0.9f, 0.9f, 1.0f, 4.0f, 1000.0f },
    };
    for (const auto& c : cases)
    {
        MotionStage stage;
        stage.prepare (c.rate, c.block);
        PlainPhase reference (c.rate);

        const int n = (int) (0.5 * c.rate);
        std::vector<float> left ((size_t) n), right ((size_t) n);
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> noise (-0.7f, 0.7f);
        for (int i = 0; i < n; ++i)
        {
            const float tone = 0.3f * (float) std::sin (2.0 * M_PI * 440.0 * i / c.rate);
            left[(size_t) i] = noise (rng) * (i % (n / 4) < n / 16 ? 1.0f : 0.05f) + tone;
            right[(size_t) i] = noise (rng) * 0.3f - tone;
        }
        auto expectedLeft = left, expectedRight = right;

        MotionParams p;
        p.motionOn = true;
        p.motionMode = 1;
        for (int start = 0; start < n; start += c.block)
        {
            const bool later = start >= n / 3;
            p.motionDepth = later ? c.depth2 : c.depth;
            p.motionFeedback = later ? c.feedback2 : c.feedback;
            p.motionMix = later ? c.mix2 : c.mix;
            p.motionRateHz = later ? c.rateHz2 : c.rateHz;
            p.motionBaseHz = later ? c.baseHz2 : c.baseHz;
            p.motionPhase = c.locked ? 0.37 + 2.0 * start / c.rate : -1.0;
            const int length = std::min (c.block, n - start);
            float* channels[2] = { left.data() + start, right.data() + start };
            juce::AudioBuffer<float> view (channels, 2, length);
            stage.process (view, p);
            reference.process (expectedLeft.data() + start, expectedRight.data() + start, length, p);
        }

        const std::vector<float>* got[2] = { &left, &right };
        const std::vector<float>* want[2] = { &expectedLeft, &expectedRight };
        for (int ch = 0; ch < 2; ++ch)
        {
            double peak = 0.0, worst = 0.0;
            int worstAt = 0;
            for (int i = 0; i < n; ++i)
            {
                peak = std::max (peak, (double) std::abs ((*want[ch])[(size_t) i]));
                const double d = std::abs ((double) (*got[ch])[(size_t) i] - (*want[ch])[(size_t) i]);
                if (d > worst)
                {
                    worst = d;
                    worstAt = i;
                }
            }
            const double db = 20.0 * std::log10 (std::max (worst / peak, 1e-30));
            EXPECT_LT (db, -100.0) << "rate " << c.rate << " block " << c.block << " channel " << ch << ", worst at sample "
                                   << worstAt;
            if (std::getenv ("PLINQ_REFERENCE_PRINT") != nullptr)
                std::printf ("rate %g block %d ch %d: worst %.1f dB at %d\n", c.rate, c.block, ch, db, worstAt);
        }
    }
}
