/*
 * Filters the signal through up to five bands in series, each made of one or two second-order
 * sections. At the start of a call, process compares the wanted settings with those of the last
 * design and recomputes the bands that differ, then runs the active ones. Mono goes band by band
 * through BandFilter, while stereo gathers the sections of the active bands into vector lanes and
 * runs them as a pipeline. Both routes read and write the same section states, so the filters
 * continue across blocks. A call to prepare forces a new design of every band for the new rate.
 */
#include "fx/EqDsp.h"
#include "dsp/Simd.h"

#include <cfloat>
#include <cmath>

namespace orlam::fx
{
namespace
{
// The tolerance is relative: at 1000 Hz it is about 0.00012 Hz, so mere rounding differences do
// not trigger a redesign. FLT_MIN covers values around zero, where a relative tolerance vanishes.
bool nearlyEqual (float a, float b) noexcept
{
    // Without this test an infinity would match any finite number, as its tolerance is infinite
    // too. NaN equals nothing and so counts as a change.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}

bool sameParams (const EqDsp::BandParams& a, const EqDsp::BandParams& b) noexcept
{
    return nearlyEqual (a.freqHz, b.freqHz) && nearlyEqual (a.gainDb, b.gainDb) && nearlyEqual (a.q, b.q);
}

// Dividing by a0 in double precision leaves one rounding to float at the end and lets the
// recursion work without a0. The section's state is not touched.
void store (EqDsp::BandFilter::Section& s, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    s.b0 = (float) (b0 / a0);
    s.b1 = (float) (b1 / a0);
    s.b2 = (float) (b2 / a0);
    s.a1 = (float) (a1 / a0);
    s.a2 = (float) (a2 / a0);
}

// The sections of a stereo cascade in lanes: a Float4 holds two sections, each on both channels (section 2j
// on the left and right channel in lanes 0 and 1, section 2j + 1 in lanes 2 and 3 of vector j).
struct SectionPairs
{
    using Float4 = koband::dsp::Float4;
    Float4 b0, b1, b2, a1, a2, z1, z2;
    Float4 order; // the section index of each lane
};

// Runs a cascade of numSections second-order sections over a stereo block as a pipeline: at step t section k
// works on sample t - k, taking the output that section k - 1 made one step earlier, so that all sections run
// side by side instead of one after another. Each lane computes exactly what the section computes on its own
// (transposed direct form II), so the result is that of running the sections one by one over the block.
template <int numVectors>
void runPipeline (SectionPairs (&v)[4], int numSections, float* left, float* right, int n) noexcept
{
    using koband::dsp::Float4;
    using koband::dsp::shuffle;

    Float4 z1[numVectors], z2[numVectors], prev[numVectors];
    for (int j = 0; j < numVectors; ++j)
    {
        z1[j] = v[j].z1;
        z2[j] = v[j].z2;
    }
    // Locates the last real section: with 5 sections, index 4 sits in vector 2, lower pair; with
    // 4, index 3 sits in vector 1, upper pair.
    const int lastVector = (numSections - 1) / 2;
    const bool lastInUpperPair = (numSections - 1) % 2 != 0;

    auto step = [&] (int t, bool masked)
    {
        const Float4 in = t < n ? Float4 (left[t], right[t], 0.0f, 0.0f) : Float4();
        Float4 x[numVectors];
        // Section 0 takes the new input and section 1 the output of section 0 from the step
        // before. All inputs are gathered before the loop below overwrites prev.
        x[0] = shuffle<0, 1, 0, 1> (in, prev[0]);
        for (int j = 1; j < numVectors; ++j)
            x[j] = shuffle<2, 3, 0, 1> (prev[j - 1], prev[j]);

        // Lanes whose section has no sample at this step (the pipeline filling or draining) keep their state.
        const Float4 now ((float) t), first ((float) (t - n));
        for (int j = 0; j < numVectors; ++j)
        {
            const Float4 y = v[j].b0 * x[j] + z1[j];
            const Float4 nz1 = v[j].b1 * x[j] - v[j].a1 * y + z2[j];
            const Float4 nz2 = v[j].b2 * x[j] - v[j].a2 * y;
            if (masked)
            {
                // Section k is live while 0 <= t - k < n. With n = 4 and three sections, step 1
                // runs sections 0 and 1, and step 5 runs section 2 alone.
                const Float4 live = (v[j].order <= now) & (v[j].order > first);
                z1[j] = koband::dsp::select (live, nz1, z1[j]);
                z2[j] = koband::dsp::select (live, nz2, z2[j]);
            }
            else
            {
                z1[j] = nz1;
                z2[j] = nz2;
            }
            // Idle lanes store an output too, but it only reaches the next section one step later,
            // at the same out-of-range sample, where that lane is idle as well.
            prev[j] = y;
        }

        // A sample leaves the last section numSections - 1 steps after it entered. As done never
        // exceeds t, the in-place write cannot overwrite input still to be read.
        const int done = t - (numSections - 1);
        if (done >= 0)
        {
            const Float4 y = lastInUpperPair ? shuffle<2, 3, 2, 3> (prev[lastVector]) : prev[lastVector];
            left[done] = y[0];
            right[done] = y[1];
        }
    };

    // Steps in [numSections - 1, n) have every section at work; the others fill or drain the pipeline.
    const int steps = n + numSections - 1;
    // With 64 samples and 5 sections there are 68 steps, and only the first 4 and last 4 need the
    // mask. In a block shorter than the pipeline every step is masked.
    for (int t = 0; t < steps; ++t)
        step (t, t < numSections - 1 || t >= n);

    for (int j = 0; j < numVectors; ++j)
    {
        v[j].z1 = z1[j];
        v[j].z2 = z2[j];
    }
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
        processSection (sections[k], data, numSamples, ch);
}

// The order of the two state updates matters: z1 needs the z2 of the previous sample. The state
// works in locals and is stored once at the end for the next block.
void EqDsp::BandFilter::processSection (Section& s, float* data, int numSamples, int ch) noexcept
{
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

// The limits sit just inside 20 Hz and 20 kHz, so a pass filter parked at the end of its range is
// off. Gains under 0.05 dB, a change of about 0.6 percent, count as none.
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
    // A is the square root of the linear gain, since the formulas below reach A squared at full
    // effect: +6 dB gives A = 1.413 and a gain of 1.995.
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
            // This alpha equals sw / (2 Q) with Q = 0.7071, so the shelves have a fixed slope and
            // ignore p.q.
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
            // At the cutoff each section's gain equals its Q, and 0.5412 * 1.3066 = 0.7071, so the
            // pair is 3 dB down there.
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
    // The comparison of settings does not include the rate, so this flag is what makes the next
    // process call redesign unchanged bands.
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

    // The position in this list is also the band's kind, because the index b is passed to makeBand
    // and isActive. The order therefore has to match the Kind enum.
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
        // A band that was inactive has not been run, so its state belongs to older audio and must
        // not ring into the signal when the band returns.
        const bool comesIntoUse = isActive (b, wanted[b]) && (! designed || ! isActive (b, lastParams[b]));

        for (int k = 0; k < maxSections; ++k)
        {
            auto& s = band.sections[k];
            const auto& n = fresh.sections[k];
            // Only the coefficients are copied. The state stays, so a band whose knob is turning
            // carries on from its past samples instead of restarting at each block.
            s.b0 = n.b0; s.b1 = n.b1; s.b2 = n.b2; s.a1 = n.a1; s.a2 = n.a2;
        }
        band.numSections = fresh.numSections;

        if (comesIntoUse || sectionsChanged)
            band.clearState();
        lastParams[b] = wanted[b];
    }
    designed = true;

    const juce::ScopedNoDenormals noDenormals;
    if (numChannels >= 2)
    {
        processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
        return;
    }
    // By now lastParams holds the wanted settings of every band, so this test sees the current
    // block's values.
    for (int b = 0; b < numBands; ++b)
        if (isActive (b, lastParams[b]))
            bands[b].process (buffer.getWritePointer (0), numSamples, 0);
}

void EqDsp::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The sections of the active bands in order, two to a vector of lanes.
    BandFilter::Section* sections[numBands * maxSections];
    int numSections = 0;
    for (int b = 0; b < numBands; ++b)
        if (isActive (b, lastParams[b]))
            for (int k = 0; k < bands[b].numSections; ++k)
                sections[numSections++] = &bands[b].sections[k];
    // Returning before any write is what leaves the samples bit-identical when no band is active.
    if (numSections == 0)
        return;
    // Four vectors of two sections hold eight at most. A longer cascade runs one section after
    // another on the same states.
    if (numSections > 8)
    {
        for (int k = 0; k < numSections; ++k)
            for (int ch = 0; ch < 2; ++ch)
                BandFilter::processSection (*sections[k], ch == 0 ? left : right, numSamples, ch);
        return;
    }

    using koband::dsp::Float4;
    SectionPairs pairs[4];
    // Fills the upper pair when the number of sections is odd. Its default coefficients pass the
    // input through, the output is taken from the last real section, and its state is not copied
    // back.
    const BandFilter::Section identity;
    // Rounds up: with all five bands active there are 2 + 1 + 1 + 1 + 2 = 7 sections, which need 4
    // vectors.
    const int numVectors = (numSections + 1) / 2;
    for (int j = 0; j < numVectors; ++j)
    {
        const auto& lo = *sections[2 * j];
        const auto& hi = 2 * j + 1 < numSections ? *sections[2 * j + 1] : identity;
        auto& p = pairs[j];
        p.b0 = Float4 (lo.b0, lo.b0, hi.b0, hi.b0);
        p.b1 = Float4 (lo.b1, lo.b1, hi.b1, hi.b1);
        p.b2 = Float4 (lo.b2, lo.b2, hi.b2, hi.b2);
        p.a1 = Float4 (lo.a1, lo.a1, hi.a1, hi.a1);
        p.a2 = Float4 (lo.a2, lo.a2, hi.a2, hi.a2);
        p.z1 = Float4 (lo.z1[0], lo.z1[1], hi.z1[0], hi.z1[1]);
        p.z2 = Float4 (lo.z2[0], lo.z2[1], hi.z2[0], hi.z2[1]);
        p.order = Float4 ((float) (2 * j), (float) (2 * j), (float) (2 * j + 1), (float) (2 * j + 1));
    }

    // The vector count is a template argument, so each case gets its own loop with fixed-size
    // arrays.
    switch (numVectors)
    {
        case 1:  runPipeline<1> (pairs, numSections, left, right, numSamples); break;
        case 2:  runPipeline<2> (pairs, numSections, left, right, numSamples); break;
        case 3:  runPipeline<3> (pairs, numSections, left, right, numSamples); break;
        default: runPipeline<4> (pairs, numSections, left, right, numSamples); break;
    }

    // The pipeline worked on copies, so the states go back to the bands here; otherwise the next
    // block would start from old ones. Section 3, for example, is read from vector 1, lanes 2 and
    // 3.
    for (int k = 0; k < numSections; ++k)
    {
        const auto& p = pairs[k / 2];
        const int lane = 2 * (k % 2);
        sections[k]->z1[0] = p.z1[lane];
        sections[k]->z1[1] = p.z1[lane + 1];
        sections[k]->z2[0] = p.z2[lane];
        sections[k]->z2[1] = p.z2[lane + 1];
    }
}
} // namespace orlam::fx
