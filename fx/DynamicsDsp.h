#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "dsp/LinearRamp.h"
#include "fx/MiniStripParams.h"
#include "fx/PressMultiband.h"

namespace orlam::fx
{
// Strip stage Press: a broadband RMS compressor with soft knee and automatic make-up ("Drum", "Glue",
// "Vocal") or a three-band upward and downward compressor ("Multi"), then a soft clipper under the guard's
// ceiling, blended with the dry input.
class DynamicsDsp
{
public:
    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    // Clears the envelopes and filter states; the glides, the coefficients and the last mode stay.
    void reset();
    // Processes channels 0 and 1 in place (a one-channel buffer: channel 0 alone).
    void process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params);

    // The broadband gain reduction in dB at the end of the last block.
    float gainReductionDb() const noexcept { return grDb; }

    // Reduction in dB of the soft-knee curve for a level overshoot x dB (knee k dB, ratio r).
    static float staticCurve (float x, float kneeDb, float ratio) noexcept;

private:
    double sampleRate = 48000.0;
    float grDb = 0.0f, grFastDb = 0.0f, grSlowDb = 0.0f;
    float meanSquare = 0.0f;
    int lastMode = 1;
    Press::MultibandCompressor multiband;
    koband::LinearRamp makeup, mix, multiAmount;
};
} // namespace orlam::fx
