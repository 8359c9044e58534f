#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include "dsp/LinearRamp.h"
#include "fx/MiniStripParams.h"
#include "fx/SweepMs20.h"
#include "fx/SweepMovingNotch.h"

namespace orlam::fx
{
// Strip stage Sweep: a resonant filter on one bipolar knob (low-pass below the centre, high-pass above) in
// seven characters, each its own topology with its own state. A change of mode crossfades the old topology
// into the new one over 20 ms; only topologies with a weight above zero are computed.
class FilterDsp
{
public:
    using Ms20State = Sweep::Ms20State;

    enum Topology { clean = 0, dj, ladder, svf, ms20Mode, sem, comb, numTopologies };

    FilterDsp();

    // Sizes the buffers and rings (may allocate). Channels beyond the first two are never processed.
    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    // Clears every filter state and buffer; the smoothers and crossfade weights keep their values.
    void reset();
    // Filters channels 0 and 1 in place; a block longer than the prepared maximum is taken in pieces.
    void process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params);

private:
    // The block's settings from the record, the ramps' targets among them.
    struct Targets;
    // The ramps' values at one sample.
    struct Controls;
    // The per-sample path's coefficients, each kept with the controls it was worked out from.
    struct Tunings;

    void processPiece (juce::AudioBuffer<float>& buffer, int start, int n, int chans, const MiniStripParams& params);
    Targets setTargets (const MiniStripParams& params);
    void applyLadderSettings (const Targets& t);
    void activateTopologies (const Targets& t);
    void renderLadder (const Targets& t, int n, int chans);
    void clearTopology (int topology);
    bool anyRampMoving() const noexcept;
    Controls nextControls() noexcept;
    void renderMoving (bool bandOnLow, const float* const* dry, const float* const* lad, float* const* out, int n, int chans);
    void renderSettled (int mode, bool bandOnLow, const float* const* dry, const float* const* lad, float* const* out,
                        int n, int chans);

    using Ramp = koband::LinearRamp;
    using Tpt = Sweep::TptFilter;
    using TptCoefficients = Sweep::TptCoefficients;

    double sampleRate = 48000.0;
    int maxBlock = 512;
    int numChans = 0;

    Tpt cleanLp1 { Tpt::Type::lowpass }, cleanLp2 { Tpt::Type::lowpass };
    Tpt cleanHp1 { Tpt::Type::highpass }, cleanHp2 { Tpt::Type::highpass };
    Tpt djLp { Tpt::Type::lowpass }, djHp { Tpt::Type::highpass }, djBand { Tpt::Type::bandpass };
    Tpt svfLp { Tpt::Type::lowpass }, svfHp { Tpt::Type::highpass };
    Tpt semLp { Tpt::Type::lowpass }, semHp { Tpt::Type::highpass };

    juce::dsp::LadderFilter<float> ladderLp, ladderHp;

    Ms20State ms20;
    Sweep::MovingNotch notch[2];

    juce::AudioBuffer<float> dryBuffer, ladderBuffer;

    Ramp lpHz, hpHz, lpQ, hpQ, cleanFade, drive, djBite, lpSlope, hpSlope, ms20Feedback, ms20Drive,
         combHz, combAmount, combFeedback, combQ, wet;
    Ramp weight[numTopologies];

    bool active[numTopologies] {};
    float ladderMakeup = 1.0f;
    bool makeupPrimed = false, wetPrimed = false;
};
} // namespace orlam::fx
