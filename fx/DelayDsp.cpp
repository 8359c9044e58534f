#include "fx/DelayDsp.h"
#include <algorithm>
#include <cmath>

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
    juce::ignoreUnused (maxBlockSize);
    sampleRate = rate > 0.0 ? rate : 48000.0;
    // Only the first two channels are echoed.
    numChans = std::clamp (numChannels, 1, 2);

    // Room for the longest delay, 4 s, and the sample after it that the interpolation reads.
    lineFrames = std::max (4, (int) (4.0 * sampleRate) + 4 + 1);
    line.assign ((size_t) lineFrames * 2, 0.0f);

    // The filters' Q is JUCE's default, 1 / sqrt 2. The low-pass stays below the Nyquist frequency: at 8 kHz
    // on a rate of 16 kHz or less it would blow up.
    using koband::dsp::TptCoefficients;
    const auto q = static_cast<float> (1.0 / std::sqrt (2.0));
    lowPassCo = koband::dsp::TptFilter::Lanes (
        TptCoefficients::make (TptCoefficients::prewarp (sampleRate, (float) std::min (8000.0, 0.45 * sampleRate)), q));
    highPassCo = koband::dsp::TptFilter::Lanes (TptCoefficients::make (TptCoefficients::prewarp (sampleRate, 120.0f), q));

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
    std::fill (line.begin(), line.end(), 0.0f);
    writePos = 0;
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
    if (n <= 0 || chans <= 0 || line.empty())
        return;
    const bool stereo = chans >= 2;

    setTargets (params);
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;
    const bool pingPong = params.relayPingPong && stereo;

    // A one-channel buffer leaves the offset glide where it is.
    const bool gliding = delaySamples.isSmoothing() || mix.isSmoothing() || feedback.isSmoothing()
                         || (stereo && offsetSamples.isSmoothing());
    if (gliding)
        run<true> (left, right, n, pingPong);
    else
        run<false> (left, right, n, pingPong);
}

namespace
{
// One tap of the line: the whole samples of a delay and the fraction between them, as JUCE's delay line
// splits it, after the stage's limit of 1 sample .. 4 s.
struct Tap
{
    int whole;
    float frac;

    static Tap at (float delay, float maxDelay) noexcept
    {
        const float d = std::clamp (delay, 1.0f, maxDelay);
        const int whole = (int) std::floor (d);
        return { whole, d - (float) whole };
    }
};
} // namespace

// Channel 0 (and 1 when right is not null) in place. The echo of each side is the line read at its tap, linearly
// interpolated towards the older neighbour, then the two loop filters; both sides run in the lanes of one Float4.
template <bool gliding>
void DelayDsp::run (float* left, float* right, int n, bool pingPong) noexcept
{
    using koband::dsp::Float4;
    using Tpt = koband::dsp::TptFilter;
    const bool stereo = right != nullptr;
    const float maxDelay = (float) (4.0 * sampleRate);
    const int frames = lineFrames;
    float* const data = line.data();

    // Without a glide the taps, the mix and the feedback hold for the whole block.
    float m = mix.getTargetValue(), fb = feedback.getTargetValue();
    Tap tapL {}, tapR {};
    if (! gliding)
    {
        const float d = delaySamples.getTargetValue(), o = stereo ? offsetSamples.getTargetValue() : 0.0f;
        tapL = Tap::at (d - o, maxDelay);
        tapR = Tap::at (d + o, maxDelay);
    }

    auto lp = lowPass.load(), hp = highPass.load();
    int w = writePos;
    for (int i = 0; i < n; ++i)
    {
        if constexpr (gliding)
        {
            const float d = delaySamples.getNextValue();
            m = mix.getNextValue();
            fb = feedback.getNextValue();
            const float o = stereo ? offsetSamples.getNextValue() : 0.0f;
            tapL = Tap::at (d - o, maxDelay);
            tapR = Tap::at (d + o, maxDelay);
        }

        // The sample written `whole` samples ago and the one before it.
        auto frameAgo = [w, frames] (int ago) { const int f = w - ago; return f < 0 ? f + frames : f; };
        const int l1 = frameAgo (tapL.whole), l2 = frameAgo (tapL.whole + 1);
        const int r1 = frameAgo (tapR.whole), r2 = frameAgo (tapR.whole + 1);
        const Float4 newer (data[2 * l1], data[2 * r1 + 1], 0.0f, 0.0f);
        const Float4 older (data[2 * l2], data[2 * r2 + 1], 0.0f, 0.0f);
        const Float4 read = newer + Float4 (tapL.frac, tapR.frac, 0.0f, 0.0f) * (older - newer);
        const Float4 echo = Tpt::step (Tpt::Type::highpass, Tpt::step (Tpt::Type::lowpass, read, lp, lowPassCo), hp, highPassCo);

        const float xL = left[i];
        const float wetL = echo[0];
        float* slot = data + 2 * w;
        if (stereo)
        {
            const float xR = right[i];
            const float wetR = echo[1];
            if (pingPong)
            {
                // The dry sum enters on the left; each echo crosses to the other side.
                slot[0] = (xL + xR) / 2.0f + fb * wetR;
                slot[1] = wetL;
            }
            else
            {
                slot[0] = xL + fb * wetL;
                slot[1] = xR + fb * wetR;
            }
            right[i] = xR * (1.0f - m) + wetR * m;
        }
        else
        {
            slot[0] = xL + fb * wetL;
        }
        left[i] = xL * (1.0f - m) + wetL * m;
        w = w + 1 == frames ? 0 : w + 1;
    }
    writePos = w;
    lowPass.store (lp);
    highPass.store (hp);
}
} // namespace orlam::fx
