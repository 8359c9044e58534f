#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>
#include "dsp/LinearRamp.h"
#include "dsp/TptFilter.h"
#include "fx/MiniStripParams.h"

namespace orlam::fx
{
// Length in beats (quarter notes) of each choice of the Relay division, "1/64T" to "1/2D".
extern const float relayDivisionBeats[18];

// The echo time in ms that Relay uses: the synced division at the tempo when sync is on and the tempo is
// above 0, else the free time.
float relayTimeMs (const MiniStripParams& params) noexcept;

// Strip stage Relay: a stereo echo, free or synced to the tempo, whose repeats pass a low-pass at 8 kHz and a
// high-pass at 120 Hz before they are heard and fed back; ping-pong turns the two sides into one loop.
// Every change of time glides over 150 ms.
class DelayDsp
{
public:
    // Sizes the line for 4 s (may allocate).
    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    // Empties the line and the filter states; the glides stay.
    void reset();
    // Processes channels 0 and 1 in place (a one-channel buffer: channel 0 alone).
    void process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params);
    // Puts the glides at the settings of params at once, for an offline render of a settled hit.
    void settle (const MiniStripParams& params);

    // The longest wait between two sounds of a hit that Relay can make once its glides have settled: the echo
    // time (at most the line's 4 s) and the offset that delays one side.
    static double longestGapMs (const MiniStripParams& params) noexcept;

private:
    void setTargets (const MiniStripParams& params);
    template <bool gliding>
    void run (float* left, float* right, int n, bool pingPong) noexcept;

    double sampleRate = 48000.0;
    int numChans = 0;
    // The line: both channels' samples side by side (left, right) in a ring of lineFrames frames, where JUCE's
    // linear-interpolating delay line would hold them in two rings of the same length; writePos is the frame
    // the next sample goes to. A read at a delay of d samples gives what juce::dsp::DelayLine gives.
    std::vector<float> line;
    int lineFrames = 0, writePos = 0;
    // The loop's low-pass (8 kHz) and high-pass (120 Hz), both channels in lanes.
    koband::dsp::TptFilter lowPass { koband::dsp::TptFilter::Type::lowpass }, highPass { koband::dsp::TptFilter::Type::highpass };
    koband::dsp::TptFilter::Lanes lowPassCo, highPassCo;
    koband::LinearRamp delaySamples, mix, feedback, offsetSamples;
};
} // namespace orlam::fx
