#include "fx/EqDsp.h"

#include <cfloat>
#include <cmath>

namespace orlam::fx
{
namespace
{
bool nearlyEqual (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}

bool sameParams (const EqDsp::BandParams& a, const EqDsp::BandParams& b) noexcept
{
    return nearlyEqual (a.freqHz, b.freqHz) && nearlyEqual (a.gainDb, b.gainDb) && nearlyEqual (a.q, b.q);
}

void store (EqDsp::BandFilter::Section& s, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    s.b0 = (float) (b0 / a0);
    s.b1 = (float) (b1 / a0);
    s.b2 = (float) (b2 / a0);
    s.a1 = (float) (a1 / a0);
    s.a2 = (float) (a2 / a0);
}
} // namespace

void EqDsp::BandFilter::clearState() noexcept
{
    for (auto& s : sections)
        s.z1[0] = s.z1[1] = s.z2[0] = s.z2[1] = 0.0f;
}

void EqDsp::BandFilter::process (float* data, int numSamples, int ch) noexcept
{
    for (int k = 0; k < numSections; ++k)
    {
        auto& s = sections[k];
        float z1 = s.z1[ch], z2 = s.z2[ch];
        for (int n = 0; n < numSamples; ++n)
        {
            const float x = data[n];
            const float y = s.b0 * x + z1;
            z1 = s.b1 * x - s.a1 * y + z2;
            z2 = s.b2 * x - s.a2 * y;
            data[n] = y;
        }
        s.z1[ch] = z1;
        s.z2[ch] = z2;
    }
}

bool EqDsp::isActive (int kind, const BandParams& p) noexcept
{
    switch (kind)
    {
        case highPass: return p.freqHz > 20.5f;
        case lowPass:  return p.freqHz < 19999.5f;
        default:       return std::abs (p.gainDb) >= 0.05f;
    }
}

EqDsp::BandFilter EqDsp::makeBand (int kind, const BandParams& p, double rate)
{
    BandFilter f;
    const double sr = rate > 0.0 ? rate : 48000.0;
    const double freq = p.freqHz;
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    // Below 10 Hz the design is made at 10 Hz; above 0.49 of the rate at 0.49 of the rate, so every band
    // stays stable at low sample rates.
    const double w = freq < 10.0 ? twoPi * 10.0 / sr : twoPi * std::min (freq, 0.49 * sr) / sr;
    const double A = std::pow (10.0, (double) p.gainDb / 40.0);
    const double cw = std::cos (w), sw = std::sin (w);

    switch (kind)
    {
        case bell:
        {
            const double q = (double) juce::jlimit (0.1f, 18.0f, p.q);
            const double alpha = sw / (2.0 * q);
            store (f.sections[0], 1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A);
            f.numSections = 1;
            break;
        }
        case lowShelf:
        case highShelf:
        {
            const double alpha = sw / 2.0 * std::sqrt (2.0);
            const double beta = 2.0 * std::sqrt (A) * alpha;
            if (kind == lowShelf)
                store (f.sections[0],
                       A * ((A + 1.0) - (A - 1.0) * cw + beta),
                       2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                       A * ((A + 1.0) - (A - 1.0) * cw - beta),
                       (A + 1.0) + (A - 1.0) * cw + beta,
                       -2.0 * ((A - 1.0) + (A + 1.0) * cw),
                       (A + 1.0) + (A - 1.0) * cw - beta);
            else
                store (f.sections[0],
                       A * ((A + 1.0) + (A - 1.0) * cw + beta),
                       -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                       A * ((A + 1.0) + (A - 1.0) * cw - beta),
                       (A + 1.0) - (A - 1.0) * cw + beta,
                       2.0 * ((A - 1.0) - (A + 1.0) * cw),
                       (A + 1.0) - (A - 1.0) * cw - beta);
            f.numSections = 1;
            break;
        }
        case highPass:
        case lowPass:
        default:
        {
            // Fourth-order Butterworth as two sections.
            constexpr double qs[2] = { 0.5411961, 1.30656296 };
            for (int k = 0; k < 2; ++k)
            {
                const double alpha = sw / (2.0 * qs[k]);
                if (kind == lowPass)
                    store (f.sections[k], (1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
                else
                    store (f.sections[k], (1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
            }
            f.numSections = 2;
            break;
        }
    }
    return f;
}

void EqDsp::prepare (double rate, int, int)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    designed = false;
    reset();
}

void EqDsp::reset()
{
    for (auto& b : bands)
        b.clearState();
}

void EqDsp::process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    const BandParams wanted[numBands] = {
        { params.sculptHpHz, 0.0f, 1.0f },
        { 120.0f, params.sculptLowDb, 1.0f },
        { params.sculptMidHz, params.sculptMidDb, params.sculptMidQ },
        { 6000.0f, params.sculptHighDb, 1.0f },
        { params.sculptLpHz, 0.0f, 1.0f },
    };

    for (int b = 0; b < numBands; ++b)
    {
        if (designed && sameParams (wanted[b], lastParams[b]))
            continue;

        const BandFilter fresh = makeBand (b, wanted[b], sampleRate);
        auto& band = bands[b];
        const bool sectionsChanged = fresh.numSections != band.numSections;
        const bool comesIntoUse = isActive (b, wanted[b]) && (! designed || ! isActive (b, lastParams[b]));

        for (int k = 0; k < maxSections; ++k)
        {
            auto& s = band.sections[k];
            const auto& n = fresh.sections[k];
            s.b0 = n.b0; s.b1 = n.b1; s.b2 = n.b2; s.a1 = n.a1; s.a2 = n.a2;
        }
        band.numSections = fresh.numSections;

        if (comesIntoUse || sectionsChanged)
            band.clearState();
        lastParams[b] = wanted[b];
    }
    designed = true;

    const juce::ScopedNoDenormals noDenormals;
    const int channels = std::min (numChannels, 2);
    for (int b = 0; b < numBands; ++b)
    {
        if (! isActive (b, lastParams[b]))
            continue;
        for (int ch = 0; ch < channels; ++ch)
            bands[b].process (buffer.getWritePointer (ch), numSamples, ch);
    }
}
} // namespace orlam::fx
