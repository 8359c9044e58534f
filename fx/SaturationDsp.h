#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "dsp/LinearRamp.h"
#include "fx/HeatCurves.h"
#include "fx/MiniStripParams.h"

namespace orlam::fx
{
// Strip stage Heat: a saturator in nine modes. The drive follows the input level, each mode has its own
// routing around its curve, its own tone filters and (Tape, Transformer) a gentle compression; aliasing is
// reduced by the antiderivative method of HeatCurves.h instead of oversampling. Processes at most the first
// two channels.
class SaturationDsp
{
public:
    using Curve = heat::Curve;

    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params);

    // The scaled antiderivative of a mode's shaped curve at x, rounded to float. The stage itself works with
    // heat::antiderivative in double precision.
    static float shapeIntegral (int mode, float x, const Curve& curve) noexcept
    {
        return (float) heat::antiderivative (mode, x, curve);
    }

private:
    // A biquad in double precision, coefficients divided by a0, transposed direct form II.
    struct ToneFilter
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1[2] {}, z2[2] {};

        void setIdentity() noexcept { b0 = 1.0; b1 = b2 = a1 = a2 = 0.0; }
        void clear() noexcept { z1[0] = z1[1] = z2[0] = z2[1] = 0.0; }
        double process (double v, int ch) noexcept
        {
            const double out = b0 * v + z1[ch];
            z1[ch] = b1 * v - a1 * out + z2[ch];
            z2[ch] = b2 * v - a2 * out;
            return out;
        }
    };

    // Samples per piece: at most the tone filters' check interval, so that a piece never spans a redesign.
    static constexpr int pieceLength = 32;
    struct Piece;

    void modeChangeReset() noexcept;
    void designTone (float driveRoot) noexcept;
    void controlPiece (Piece& piece, const float* const* data, int numChannels, int mode) noexcept;
    void shapePiece (Piece& piece, const float* const* data, int channels, int mode) noexcept;
    void finishPiece (const Piece& piece, float* const* data, int channels, int mode) noexcept;

    double sampleRate = 48000.0;

    float airSplitCoef = 0.0f, transformerSplitCoef = 0.0f, driveSplitCoef = 0.0f;
    float driveBandUpperCoef = 0.0f, driveBandLowerCoef = 0.0f, drivePostCoef = 0.0f;

    float airLow[2] {}, transformerLow[2] {}, driveLow[2] {};
    float driveBandUpper[2] {}, driveBandLower[2] {}, drivePost[2] {};
    float prevInput[2] {};

    float dcCoef = 0.0f, dcFastCoef = 0.0f;
    float dcState[2] {};

    int activeMode = -1;
    int dcFastLeft = 0, dcFastSamples = 0;

    ToneFilter lowTone, highTone;
    int toneCountdown = 0;
    float toneDriveRoot = -1.0f;

    float envFast = 0.0f, envSlow = 0.0f, envSlowCoef = 0.0f, heldLevel = 0.0f;

    float compGain = 1.0f, compCoef = 0.0f;
    float compLow[2] {};
    float compSplitCoef = 0.0f;

    koband::LinearRamp drive, mix;

    // The curve depends only on the mode and the effective drive, which often holds still between samples:
    // the curve of the last drive is kept, and with it each channel's antiderivative at its previous input,
    // so a steady drive costs one antiderivative per sample instead of two. Results are identical.
    heat::PreciseCurve curve;
    float curveDrive = -1.0f;
    double prevIntegral[2] {};
    bool prevIntegralValid[2] {};
};
} // namespace orlam::fx
