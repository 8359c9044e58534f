#include "fx/DelayDsp.h"
#include <algorithm>

namespace orlam::fx
{
const float relayDivisionBeats[18] = {
    1.0f / 24.0f, 1.0f / 16.0f, 1.0f / 12.0f, 3.0f / 32.0f, 1.0f / 8.0f, 1.0f / 6.0f,
    3.0f / 16.0f, 1.0f / 4.0f,  1.0f / 3.0f,  3.0f / 8.0f,  1.0f / 2.0f, 2.0f / 3.0f,
    3.0f / 4.0f,  1.0f,         4.0f / 3.0f,  3.0f / 2.0f,  2.0f,        3.0f,
};

float relayTimeMs (const MiniStripParams& params) noexcept
{
    if (params.relaySync && params.bpm > 0.0)
        return (float) (relayDivisionBeats[std::clamp (params.relayDivision, 0, 17)] * 60000.0 / params.bpm);
    return params.relayTimeMs;
}

double DelayDsp::longestGapMs (const MiniStripParams& params) noexcept
{
    // The offset moves each side by half its value (see setTargets).
    const double offsetMs = 0.5 * std::abs (std::clamp (params.relayOffset, -50.0f, 50.0f));
    return std::min ((double) relayTimeMs (params), 4000.0) + offsetMs;
}

void DelayDsp::prepare (double rate, int maxBlockSize, int numChannels)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    // Only the first two channels are echoed.
    numChans = std::clamp (numChannels, 1, 2);
    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) std::max (1, maxBlockSize), (juce::uint32) numChans };

    line.setMaximumDelayInSamples ((int) (4.0 * sampleRate) + 4);
    line.prepare (processSpec);

    lowPass.prepare (processSpec);
    highPass.prepare (processSpec);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);

    delaySamples.reset (sampleRate, 0.15);
    delaySamples.setCurrentAndTargetValue ((float) (0.375 * sampleRate));
    mix.reset (sampleRate, 0.02);
    feedback.reset (sampleRate, 0.05);
    offsetSamples.reset (sampleRate, 0.15);
    offsetSamples.setCurrentAndTargetValue (0.0f);

    reset();
}

void DelayDsp::reset()
{
    line.reset();
    lowPass.reset();
    highPass.reset();
}

void DelayDsp::setTargets (const MiniStripParams& params)
{
    const float maxDelay = (float) (4.0 * sampleRate);
    delaySamples.setTargetValue (std::clamp ((float) (relayTimeMs (params) * 0.001 * sampleRate), 1.0f, maxDelay));
    mix.setTargetValue (std::clamp (params.relayMix, 0.0f, 1.0f));
    feedback.setTargetValue (std::clamp (params.relayFeedback, 0.0f, 0.95f));
    offsetSamples.setTargetValue (std::clamp (params.relayOffset, -50.0f, 50.0f) * (float) (0.0005 * sampleRate));
}

void DelayDsp::settle (const MiniStripParams& params)
{
    setTargets (params);
    for (auto* r : { &delaySamples, &mix, &feedback, &offsetSamples })
        r->snap();
}

void DelayDsp::process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params)
{
    const int n = buffer.getNumSamples();
    const int chans = std::min (buffer.getNumChannels(), numChans);
    if (n <= 0 || chans <= 0)
        return;
    const bool stereo = chans >= 2;

    setTargets (params);
    const float maxDelay = (float) (4.0 * sampleRate);

    // The low-pass stays below the Nyquist frequency: at 8 kHz on a rate of 16 kHz or less it would blow up.
    lowPass.setCutoffFrequency ((float) std::min (8000.0, 0.45 * sampleRate));
    highPass.setCutoffFrequency (120.0f);

    const bool pingPong = params.relayPingPong && stereo;
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        const float d = delaySamples.getNextValue();
        const float m = mix.getNextValue();
        const float fb = feedback.getNextValue();
        const float o = stereo ? offsetSamples.getNextValue() : 0.0f;

        const float xL = left[i];
        const float wetL = highPass.processSample (0, lowPass.processSample (0, line.popSample (0, std::clamp (d - o, 1.0f, maxDelay))));
        float wetR = 0.0f;

        if (stereo)
        {
            const float xR = right[i];
            wetR = highPass.processSample (1, lowPass.processSample (1, line.popSample (1, std::clamp (d + o, 1.0f, maxDelay))));

            if (pingPong)
            {
                // The dry sum enters on the left; each echo crosses to the other side.
                line.pushSample (0, (xL + xR) / 2.0f + fb * wetR);
                line.pushSample (1, wetL);
            }
            else
            {
                line.pushSample (0, xL + fb * wetL);
                line.pushSample (1, xR + fb * wetR);
            }
            right[i] = xR * (1.0f - m) + wetR * m;
        }
        else
        {
            line.pushSample (0, xL + fb * wetL);
        }

        left[i] = xL * (1.0f - m) + wetL * m;
    }
}
} // namespace orlam::fx
