/*
 * Plays one mono sample as a note, through interpolation, two filters, an envelope and a short
 * change of gain at the start. prepare and setParams keep the host rate, settings and filter
 * coefficients current, and noteOn derives the note's gain, start, step and punch from them.
 * render, or a caller of nextSample, then advances position and elapsed together. Filter, envelope
 * and layerBWeight changes reach a sounding note, while level, tuning, start and direction wait
 * for the next noteOn.
 */
#include "engine/SampleVoice.h"
#include <algorithm>
#include <cmath>

namespace koband
{
namespace
{
// NaN fails the first comparison and comes out as 0.
float clampUnit (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

void designFilter (SampleVoice::Filter& f, float cutoffHz, double hostRate) noexcept
{
    // The tangent grows without bound towards half the host rate, so the cutoff stops short of it:
    // at 44100 Hz the limit is 21609 Hz.
    const float limit = (float) (0.49 * hostRate);
    float g;
    if (! (cutoffHz >= 10.0f)) // below 10 Hz, or not a number
        g = std::tan (31.415928f / (float) hostRate);
    else
        g = std::tan (3.14159265f * std::min (cutoffHz, limit) / (float) hostRate);

    f.g = g;
    f.a1 = 1.0f / (1.0f + g * (g + f.k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
}

// One step of the state-variable filter; returns the band-pass and writes the low-pass.
inline float tick (SampleVoice::Filter& f, float in, float& lowOut) noexcept
{
    const float u = in - f.ic2;
    const float bp = f.a1 * f.ic1 + f.a2 * u;
    const float lp = f.ic2 + f.a2 * f.ic1 + f.a3 * u;
    // Both outputs must be worked out from the old states before either state is overwritten.
    f.ic1 = 2.0f * bp - f.ic1;
    f.ic2 = 2.0f * lp - f.ic2;
    lowOut = lp;
    return bp;
}
} // namespace

void SampleVoice::updateFilters()
{
    // The default cutoffs, 20 and 20000 Hz, bypass both filters. A bypassed filter is not stepped,
    // so its states stand still until it is used again.
    highPassBypass = params.highPassHz <= 20.5f;
    lowPassBypass = params.lowPassHz >= 19999.0f;
    designFilter (highPass, params.highPassHz, effectiveRate());
    designFilter (lowPass, params.lowPassHz, effectiveRate());
}

void SampleVoice::prepare (double newHostRate)
{
    hostRate = newHostRate;
    active = false;
    updateFilters();
}

void SampleVoice::setParams (const SampleParams& newParams)
{
    // Compared before params is overwritten. A NaN cutoff never equals itself, so it redesigns the
    // filters on each call.
    const bool cutoffChanged = ! (newParams.highPassHz == params.highPassHz) || ! (newParams.lowPassHz == params.lowPassHz);
    params = newParams;
    if (cutoffChanged)
        updateFilters();
}

void SampleVoice::noteOn (float velocity)
{
    if (sample == nullptr || sample->buffer.getNumSamples() < 2)
    {
        active = false;
        return;
    }

    const double host = effectiveRate();
    const int length = sample->buffer.getNumSamples();

    // With a sensitivity of 0.65, velocity 0.5 gives 1 - 0.65 * 0.5 = 0.675, and velocity 0 still
    // gives 0.35.
    const float velocityGain = 1.0f - clampUnit (params.velocitySens) * (1.0f - clampUnit (velocity));
    // Levels of -48 dB and below are full silence.
    const float levelGain = params.levelDb > -48.0f ? std::pow (10.0f, params.levelDb / 20.0f) : 0.0f;
    gain = velocityGain * levelGain;

    direction = params.reverse ? -1.0 : 1.0;

    const double startFrames = (params.startMs > 0.0f ? (double) params.startMs : 0.0) * 0.001 * sample->sampleRate;
    // Stopping at length - 2 leaves at least one step to play either way: forwards the latest
    // start is length - 2, reversed it is frame 1.
    const double t = std::min (startFrames, (double) (length - 2));
    startPosition = position = params.reverse ? (double) (length - 1) - t : t;

    float pitch = params.tuneSt + params.pitchSt;
    pitch = std::isfinite (pitch) ? std::clamp (pitch, -72.0f, 72.0f) : 0.0f;
    // Sample frames per output sample: a 48000 Hz sample on a 48000 Hz host, 12 semitones up,
    // moves 2 frames at a time.
    rate = (sample->sampleRate / host) * (double) std::pow (2.0f, pitch / 12.0f);

    const float p = std::isfinite (params.punch) ? std::clamp (params.punch, -1.0f, 1.0f) : 0.0f;
    // Punch 1 starts the note at 2.5 times its gain and punch -1 at 0.2 times, so the factor never
    // turns negative.
    punchAmount = p >= 0.0f ? p * 1.5f : p * 0.8f;
    punchEnv = 1.0f;
    // The punch falls to 1/e of its start in 12 ms, whatever the host rate.
    punchCoef = (float) std::exp (-1.0 / (0.012 * host));

    elapsed = 0;
    highPass.ic1 = highPass.ic2 = 0.0f;
    lowPass.ic1 = lowPass.ic2 = 0.0f;

    // A rate that is not a positive finite number would never reach the end of the sample.
    active = std::isfinite (rate) && rate > 0.0 && std::isfinite (position);
}

void SampleVoice::render (float* out, int n)
{
    if (! active)
        return;

    std::fill (out, out + n, 0.0f);
    if (sample == nullptr)
        return;

    const int length = sample->buffer.getNumSamples();
    const float* data = sample->buffer.getReadPointer (0);
    // The envelope's gate closes where the read position will reach the end, in milliseconds of output.
    const double playable = direction > 0.0 ? (double) length - startPosition : startPosition;
    const double playableMs = playable / rate / hostRate * 1000.0;

    // playableMs counts from the note's start, as elapsed does, so successive blocks follow one
    // envelope instead of restarting it.
    const auto envelope = envelopeShape().curve (playableMs);
    const double msPerSample = 1000.0 / effectiveRate();

    for (int j = 0; j < n; ++j)
    {
        // Tested before each read. With 1000 frames, forward play stops at position 999 and
        // reversed play at 0; the rest of out keeps the zeros from the fill.
        const bool atEnd = direction > 0.0 ? position >= (double) (length - 1) : position <= 0.0;
        if (atEnd)
        {
            active = false;
            break;
        }
        out[j] += nextSample (data, length, envelope, msPerSample);
    }
}

float SampleVoice::nextSample (const float* data, int length, double playableMs)
{
    return nextSample (data, length, envelopeShape().curve (playableMs), 1000.0 / effectiveRate());
}

float SampleVoice::nextSample (const float* data, int length, const OneShotEnv::Curve& envelope, double msPerSample)
{
    // The read indices stay inside the sample whatever the position holds.
    const double last = (double) (length - 1);
    const double p = position >= 0.0 ? (position < last ? position : last) : 0.0;
    const int i = (int) p;
    const float f = (float) (p - (double) i);

    const float y0 = data[i];
    const float ym1 = data[std::max (i - 1, 0)];
    const float y1 = data[std::min (i + 1, length - 1)];
    const float y2 = data[std::min (i + 2, length - 1)];
    // Cubic through four neighbours: f = 0 gives y0 and f near 1 approaches y1. At the sample's
    // edges the missing neighbours repeat the edge frame.
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    float s = ((c3 * f + c2) * f + c1) * f + y0;

    if (! highPassBypass)
    {
        float lp;
        const float bp = tick (highPass, s, lp);
        s = s - highPass.k * bp - lp;
    }

    if (! lowPassBypass)
    {
        float lp;
        tick (lowPass, s, lp);
        s = lp;
    }

    // Time and punch are taken before they advance, so the first sample has time 0 and the full
    // punch.
    const double tMs = (double) elapsed * msPerSample;
    position += rate * direction;
    ++elapsed;

    const float punch = punchAmount * punchEnv + 1.0f;
    punchEnv *= punchCoef;

    const float e = envelope.at (tMs);

    return s * e * gain * params.layerBWeight * punch;
}
} // namespace koband
