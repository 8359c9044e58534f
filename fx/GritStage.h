#pragma once

#include "fx/FxParams.h"
#include "dsp/OnePoleSmoother.h"
#include "dsp/HalfBand2x.h"
#include "dsp/Simd.h"
#include <limits>

namespace tovra::fx
{
// The lo-fi stage: a wavefolder (first-order antiderivative form, loudness-normalised, DC-blocked), a bit
// crusher and a sample-rate reducer, each faded by its own switch, then a dry/wet mix. Runs at twice the
// base rate between half-band filters on two channels.
class GritStage
{
public:
    using Smoother = OnePoleSmoother;

    // Per-sample controls, smoothed once per input sample.
    struct Ctl
    {
        float drive = 1.0f, shape = 0.0f, step = 0.0f, phaseInc = 1.0f, mix = 0.0f;
        float foldMix = 0.0f, crushMix = 0.0f, rateMix = 0.0f;
    };

    static constexpr int foldRows = 49;
    static constexpr int foldColumns = 9;

    // Takes the base rate (not positive: 48000), builds the fold gain table, sets the smoothers, clears.
    void prepare (double baseRate);
    void clearState() noexcept;
    void processBlock (float* left, float* right, int numSamples, const GritParams& params) noexcept;

    Ctl tickControls (const GritParams& params, double processingRate) noexcept;

    // The smoothers' targets for a block.
    struct Targets
    {
        float drive, shape, bits, logRate, mix, fold, crush, rate;
    };
    static Targets targetsFor (const GritParams& params) noexcept;
    Ctl tickControls (const Targets& targets, double processingRate) noexcept;
    // True when a further tick toward these targets would leave every smoother as it is.
    bool controlsAtRest (const Targets& targets) const noexcept;
    void runSections (float& left, float& right, const Ctl& ctl, const GritParams& params, double) noexcept;
    float fold (int channel, float x, const Ctl& ctl, int quality) noexcept;
    // Both sub-samples of both channels (a left, a right, b left, b right) through the folder at once, for
    // shape 0 and the antiderivative form: the same results as fold on each in turn.
    void foldFour (float* x, const Ctl& ctl) noexcept;
    // foldFour in two halves: the driven inputs and their antiderivatives (which depend on nothing else),
    // then the quotients, gains and DC blockers in order.
    void foldPrepare (const float* x, float drive, double* c, double* at) noexcept;
    void foldFinish (float* x, const double* c, const double* at) noexcept;

    // The fold curve and its antiderivative for a shape e (0 sine fold, 1 triangle fold).
    static double foldCurve (double u, double e) noexcept;
    static double foldAntiderivative (double u, double e) noexcept;

    float foldGain[foldRows][foldColumns] {};
    double sampleRate = 48000.0;
    double ratePhase = 1.0;
    HalfBand2x upLeft, upRight, downLeft, downRight;
    double foldPrev[2] {};
    float dcState[2] {};
    float held[2] {};
    float dcCoef = 0.0f;
    float dcK = 0.0f; // dcCoef / (1 + dcCoef)
    float foldNorm = 1.0f;
    Smoother driveSmoother, shapeSmoother, bitsSmoother, rateSmoother, mixSmoother;
    Smoother foldSwitch, crushSwitch, rateSwitch;

private:
    // The antiderivative at the last driven input, so each fold step evaluates it once, not twice.
    struct AntiderivativeCache
    {
        double at = std::numeric_limits<double>::quiet_NaN();
        double shape = 0.0;
        double value = 0.0;
    };
    double antiderivativeAt (int channel, double u, double e) noexcept;
    float blockDc (int channel, float g) noexcept;
    void runAfterFold (float& left, float& right, float dryL, float dryR, const Ctl& ctl) noexcept;
    koband::dsp::Float4 runAfterFoldFour (koband::dsp::Float4 v, koband::dsp::Float4 dry, const Ctl& ctl) noexcept;

    AntiderivativeCache antiderivativeCache[2];
};
} // namespace tovra::fx
