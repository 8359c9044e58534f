/*
 * Reduces a stereo hit to a set of figures and tells how far apart two such sets sound. measureHit
 * settles silence first, then builds one table of running power sums that the level, transient,
 * ring and envelope figures share, while the centroid and the bands each frame the samples anew
 * and pass them through fft. The distance functions never see samples: they compare only the
 * envelope and band profiles that measureHit left behind, so both hits must have been measured
 * before.
 */
#include "tools/HitMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace koband::audition
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Never less than 1, because the results serve as loop steps and divisors: a step of 0 would never
// end. At 44100 Hz, 1 ms is 44.1 samples and gives 44.
int samplesFor (double ms, double sampleRate) { return std::max (1, (int) std::lround (ms * 0.001 * sampleRate)); }

double powerDb (double power) { return power > 0.0 ? 10.0 * std::log10 (power) : HitFigures::silentDb; }
double amplitudeDb (double amplitude) { return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : HitFigures::silentDb; }

// Running sums of the mean power of both channels, so that any window's mean power is one subtraction.
struct PowerSums
{
    std::vector<double> sums;

    // Entry i holds the summed power of the first i samples, hence one entry more than there are
    // samples and a 0 at the front.
    PowerSums (const float* left, const float* right, int n) : sums ((size_t) n + 1, 0.0)
    {
        for (int i = 0; i < n; ++i)
            sums[(size_t) i + 1] = sums[(size_t) i] + 0.5 * ((double) left[i] * left[i] + (double) right[i] * right[i]);
    }

    // Mean power over [from, from + length); samples outside the hit count as silence.
    double mean (int from, int length) const
    {
        const int n = (int) sums.size() - 1;
        const int a = std::clamp (from, 0, n), b = std::clamp (from + length, 0, n);
        // Divides by the full length even where the window was clipped: 120 samples of power 1
        // inside a window of 480 give 0.25. The length must be above 0.
        return (sums[(size_t) b] - sums[(size_t) a]) / (double) length;
    }

    // The loudest window of a length, stepped by hop, whose windows start from 0 up to lastStart.
    double loudest (int length, int hop, int lastStart) const
    {
        double best = 0.0;
        // A hit shorter than the window makes lastStart negative; the window at 0 is still
        // measured then.
        for (int s = 0; s <= std::max (0, lastStart); s += hop)
            best = std::max (best, mean (s, length));
        return best;
    }
};

double centroidOf (const float* left, const float* right, int n, double sampleRate)
{
    constexpr int frame = 1024, hop = 256;
    const int span = samplesFor (measure::centroidSpanMs, sampleRate);

    std::vector<double> window (frame);
    for (int i = 0; i < frame; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / frame);

    std::vector<double> power (frame / 2 + 1, 0.0);
    std::vector<std::complex<double>> bins (frame);
    // The first frame is centred on sample 0, so its first half lies before the hit and reads as
    // silence. At 48000 Hz the span is 4800 samples and the centres run from 0 to 4608, 19 frames
    // in all.
    for (int centre = 0; centre < span; centre += hop)
    {
        for (int i = 0; i < frame; ++i)
        {
            const int t = centre - frame / 2 + i;
            const double mid = (t >= 0 && t < n) ? 0.5 * ((double) left[t] + (double) right[t]) : 0.0;
            bins[(size_t) i] = { mid * window[(size_t) i], 0.0 };
        }
        // Works in place, so bins holds the spectrum afterwards and is filled afresh for the next
        // frame.
        fft (bins);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (bins[k]);
    }

    double weighted = 0.0, total = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        // At 48000 Hz the bins lie 46.875 Hz apart. Bin 0 falls to the 20 Hz limit, so a constant
        // offset in the signal does not count.
        const double hz = (double) k * sampleRate / frame;
        if (hz < 20.0 || hz > 20000.0)
            continue;
        weighted += hz * power[k];
        total += power[k];
    }
    // No power in range, as when the two channels cancel in the mid signal, gives 0 instead of a
    // division by zero.
    return total > 0.0 ? weighted / total : 0.0;
}

// 4x interpolation between samples: a Kaiser-windowed sinc (beta 6) reaching 16 samples to either side,
// flat within 0.2 dB up to 0.45 times the rate.
class TruePeak
{
public:
    TruePeak()
    {
        constexpr double beta = 6.0;
        const double norm = std::cyl_bessel_i (0.0, beta);
        // Phase 0 is the sample itself, which peak reads directly. Starting at 1 also keeps t off
        // the whole numbers, so the sinc never divides by zero; t runs from -15.75 to 15.75,
        // inside the window.
        for (int phase = 1; phase < factor; ++phase)
            for (int j = -reach + 1; j <= reach; ++j)
            {
                const double t = (double) phase / factor - (double) j; // distance from sample n + j
                const double sinc = std::sin (pi * t) / (pi * t);
                const double x = t / reach;                             // -1..1 across the window
                const double kaiser = std::cyl_bessel_i (0.0, beta * std::sqrt (std::max (0.0, 1.0 - x * x))) / norm;
                taps[phase - 1][j + reach - 1] = sinc * kaiser;
            }
    }

    double peak (const float* x, int n, double floor) const
    {
        double best = 0.0;
        for (int i = 0; i < n; ++i)
            best = std::max (best, (double) std::abs (x[i]));

        for (int i = 0; i + 1 < n; ++i)
        {
            // Interpolates only between samples of which at least one reaches the floor, since 32
            // products for each of three phases at every sample would be costly. A channel that
            // stays below the floor throughout returns its plain sample peak.
            if (std::max (std::abs (x[i]), std::abs (x[i + 1])) < floor)
                continue;
            for (int phase = 0; phase < factor - 1; ++phase)
            {
                double sum = 0.0;
                for (int j = -reach + 1; j <= reach; ++j)
                {
                    const int t = i + j;
                    if (t >= 0 && t < n)
                        sum += taps[phase][j + reach - 1] * x[t];
                }
                best = std::max (best, std::abs (sum));
            }
        }
        return best;
    }

private:
    static constexpr int factor = 4, reach = 16;
    double taps[factor - 1][2 * reach] {};
};

// The power of both channels in each third-octave band: Hann frames at half overlap, which add up to an even
// weight over the whole hit. Both channels go through one complex transform (left real, right imaginary), whose
// bins k and N - k give the sum of the two channels' powers.
std::array<double, HitFigures::bandCount> bandPowers (const float* left, const float* right, int n, double sampleRate)
{
    constexpr int frame = 4096, hop = frame / 2;
    std::vector<double> window (frame);
    for (int i = 0; i < frame; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * i / frame);

    std::vector<double> power (frame / 2 + 1, 0.0);
    std::vector<std::complex<double>> bins (frame);
    // Starts half a frame early so that the first samples, too, lie under two frames. With n =
    // 5000 the frames start at -2048, 0, 2048 and 4096.
    for (int start = -hop; start < n; start += hop)
    {
        for (int i = 0; i < frame; ++i)
        {
            const int t = start + i;
            const bool inside = t >= 0 && t < n;
            bins[(size_t) i] = { inside ? left[t] * window[(size_t) i] : 0.0, inside ? right[t] * window[(size_t) i] : 0.0 };
        }
        fft (bins);
        // The modulo pairs bin 0 with itself, as there is no bin N. The half is needed because the
        // two mirrored bins together hold twice the summed power of the channels.
        for (int k = 0; k <= frame / 2; ++k)
            power[(size_t) k] += 0.5 * (std::norm (bins[(size_t) k]) + std::norm (bins[(size_t) ((frame - k) % frame)]));
    }

    std::array<double, HitFigures::bandCount> bands {};
    // Skips bin 0, whose frequency of 0 has no logarithm.
    for (int k = 1; k <= frame / 2; ++k)
    {
        const double hz = k * sampleRate / frame;
        // Rounds to the nearest third of an octave around 1 kHz, which is band 12: 2000 Hz gives 3
        // + 12 = 15. 20 kHz rounds to 25, past the last band, and is dropped.
        const int band = (int) std::lround (3.0 * std::log2 (hz / 1000.0)) + HitFigures::bandCount / 2;
        if (band >= 0 && band < HitFigures::bandCount)
            bands[(size_t) band] += power[(size_t) k];
    }
    return bands;
}

double samplePeak (const float* x, int n)
{
    double best = 0.0;
    for (int i = 0; i < n; ++i)
        best = std::max (best, (double) std::abs (x[i]));
    return best;
}
} // namespace

HitFigures measureHit (const float* left, const float* right, int numSamples, double sampleRate)
{
    HitFigures f;
    const int n = std::max (0, numSamples);
    f.lengthMs = n * 1000.0 / sampleRate;

    const double peak = std::max (samplePeak (left, n), samplePeak (right, n));
    // An empty hit has a peak of 0 and ends here as well. Only the length and this flag are then
    // set; the envelope stays empty and the bands stay 0, so a caller must test silent before it
    // compares profiles, as printNearness does. Past this point the peak is above 0.
    f.silent = amplitudeDb (peak) < measure::silenceDb;
    if (f.silent)
        return f;

    const PowerSums sums (left, right, n);

    const int levelWindow = samplesFor (measure::levelWindowMs, sampleRate);
    // A hit shorter than the window is averaged with silence: 10 ms at a power of 1 count as 0.2,
    // about -7 dB.
    f.levelDb = powerDb (sums.loudest (levelWindow, samplesFor (measure::levelHopMs, sampleRate), n - levelWindow));

    // Built once, on the first call that gets here. The language makes that initialisation
    // thread-safe, and peak is const, so concurrent calls can share the table.
    static const TruePeak truePeak;
    // Half the peak of both channels together, 6 dB down, serves as the floor for each of them.
    const double floor = peak * 0.5;
    f.truePeakDb = amplitudeDb (std::max (truePeak.peak (left, n, floor), truePeak.peak (right, n, floor)));

    f.centroidHz = centroidOf (left, right, n, sampleRate);

    const int ms = samplesFor (1.0, sampleRate);
    const int transientWindow = samplesFor (measure::transientWindowMs, sampleRate);
    // The last start is 30 - 5 = 25 ms, which keeps every window inside the transient span.
    const double transient = sums.loudest (transientWindow, ms,
                                           samplesFor (measure::transientSpanMs, sampleRate) - transientWindow);
    const int bodyFrom = samplesFor (measure::bodyFromMs, sampleRate);
    // Silence fills the body of a hit that ends before 150 ms. One that ends by 50 ms has none at
    // all and gets the cap of 99.
    const double body = sums.mean (bodyFrom, samplesFor (measure::bodyToMs, sampleRate) - bodyFrom);
    f.transientDb = body > 0.0 ? std::min (99.0, powerDb (transient) - powerDb (body)) : 99.0;

    const int ringWindow = samplesFor (measure::ringWindowMs, sampleRate);
    const double ringLoudest = sums.loudest (ringWindow, ms, n - ringWindow);
    const double ringFloor = ringLoudest * std::pow (10.0, -measure::ringRangeDb / 10.0);
    // Each window that qualifies overwrites the one before, so the last remains and quiet gaps in
    // between do not end the ring.
    for (int s = 0; s <= std::max (0, n - ringWindow); s += ms)
        if (sums.mean (s, ringWindow) >= ringFloor)
            f.ringMs = (s + ringWindow) * 1000.0 / sampleRate;

    const int envelopeFrame = samplesFor (measure::envelopeFrameMs, sampleRate);
    // The loudest frame has to be known before any frame can be put in relation to it, hence two
    // passes. The last frame is averaged over its full length even when the hit ends inside it.
    double loudestFrame = 0.0;
    for (int s = 0; s < n; s += envelopeFrame)
        loudestFrame = std::max (loudestFrame, sums.mean (s, envelopeFrame));
    for (int s = 0; s < n; s += envelopeFrame)
        f.envelopeDb.push_back (std::max (-measure::envelopeRangeDb, powerDb (sums.mean (s, envelopeFrame)) - powerDb (loudestFrame)));

    const auto bands = bandPowers (left, right, n, sampleRate);
    double allBands = 0.0;
    for (auto b : bands)
        allBands += b;
    // Relative to the sum of the bands, not to the loudest: equal power in all 25 would give about
    // -14 dB each.
    for (size_t b = 0; b < bands.size(); ++b)
        f.bandsDb[b] = std::max (-measure::spectrumRangeDb, powerDb (bands[b]) - powerDb (allBands));

    double energyL = 0.0, energyR = 0.0;
    for (int i = 0; i < n; ++i)
    {
        energyL += (double) left[i] * left[i];
        energyR += (double) right[i] * right[i];
    }
    // The ratio is finite only when both channels have energy; otherwise the figure stays 0. Twice
    // the energy on the left gives about +3 dB.
    f.balanceDb = (energyL > 0.0 && energyR > 0.0) ? 10.0 * std::log10 (energyL / energyR) : 0.0;

    // The peak over the 2 ms span ending at every whole millisecond, and the loudest such span from there on.
    const int span = samplesFor (measure::abruptSpanMs, sampleRate);
    std::vector<double> spanPeaks;
    // Entry k covers the span that starts at k * ms. At 48000 Hz these are samples 0 to 95, then
    // 48 to 143, so neighbours overlap by half. A hit shorter than one span leaves the list empty
    // and the loops below do nothing.
    for (int end = span; end <= n; end += ms)
    {
        double p = 0.0;
        for (int i = end - span; i < end; ++i)
            p = std::max ({ p, (double) std::abs (left[i]), (double) std::abs (right[i]) });
        spanPeaks.push_back (p);
    }
    // Filled from the back, each entry being the highest peak from its span to the end. The extra
    // 0 at the end gives the last span something to compare with.
    std::vector<double> laterPeak (spanPeaks.size() + 1, 0.0);
    for (size_t k = spanPeaks.size(); k-- > 0;)
        laterPeak[k] = std::max (laterPeak[k + 1], spanPeaks[k]);

    // The distance to the first span that no longer overlaps: 96 / 48 = 2 at 48000 Hz. The loop
    // stops while such a span still exists, so the end of the buffer itself never counts as a
    // fall.
    const size_t spansAhead = (size_t) std::max (1, span / ms);
    for (size_t k = 0; k + spansAhead < spanPeaks.size(); ++k)
    {
        const double before = amplitudeDb (spanPeaks[k]);
        if (before < measure::audibleDb)
            continue;
        // Tests against everything that follows, so a fall from -10 to -30 dB that later rises to
        // -20 is passed over: only 10 dB remain.
        if (before - amplitudeDb (laterPeak[k + spansAhead]) <= measure::abruptDropDb)
            continue;
        const double drop = before - amplitudeDb (spanPeaks[k + spansAhead]);
        // Strictly greater, so the earliest of equal falls is kept. The time is the end of the
        // span before the fall: k = 10 at 48000 Hz gives 576 samples, 12 ms.
        if (drop > f.abruptDropDb)
        {
            f.abruptEnd = true;
            f.abruptAtMs = (double) (span + (int) k * ms) * 1000.0 / sampleRate;
            f.abruptFromDb = before;
            f.abruptDropDb = drop;
        }
    }
    return f;
}

namespace
{
// The root-mean-square difference of two profiles in dB over what is heard of them: each entry no lower than
// heardRangeDb below its own profile's loudest, past the end of the shorter one as low as that, and only the
// entries in which either profile lies above its own floor.
double heardDifferenceDb (const double* x, size_t xSize, const double* y, size_t ySize)
{
    // A band profile whose loudest entry is -6 dB gets a floor of -36 dB.
    auto floorOf = [] (const double* p, size_t size)
    { return size > 0 ? *std::max_element (p, p + size) - measure::heardRangeDb : 0.0; };
    const double xFloor = floorOf (x, xSize), yFloor = floorOf (y, ySize);

    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < std::max (xSize, ySize); ++i)
    {
        const double u = i < xSize ? std::max (x[i], xFloor) : xFloor;
        const double v = i < ySize ? std::max (y[i], yFloor) : yFloor;
        // Entries at the floor in both profiles are left out of the count too, so that a long
        // quiet tail does not dilute the mean. For {0, -20, -40} against {0}, the second entry
        // differs by 10, the third is skipped, and the result is sqrt(100 / 2), about 7.1 dB.
        if (u <= xFloor && v <= yFloor)
            continue;
        sum += (u - v) * (u - v);
        ++count;
    }
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}
} // namespace

double envelopeDistanceDb (const HitFigures& a, const HitFigures& b)
{
    return heardDifferenceDb (a.envelopeDb.data(), a.envelopeDb.size(), b.envelopeDb.data(), b.envelopeDb.size());
}

double spectrumDistanceDb (const HitFigures& a, const HitFigures& b)
{
    return heardDifferenceDb (a.bandsDb.data(), a.bandsDb.size(), b.bandsDb.data(), b.bandsDb.size());
}

double soundDistanceDb (const HitFigures& a, const HitFigures& b)
{
    return std::hypot (envelopeDistanceDb (a, b), spectrumDistanceDb (a, b));
}

void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the entries in bit-reversed order, which the in-place passes below need. j counts up
    // with its bits mirrored: for n = 8 it goes 4, 2, 6 as i goes 1, 2, 3. Swapping only when i <
    // j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // The products are written out: std::complex's operator* guards against infinities and NaNs through a
    // slow library call, which these finite values never need.
    auto times = [] (std::complex<double> x, std::complex<double> y)
    { return std::complex<double> (x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()); };
    // Each pass joins neighbouring transforms of half the length into one of length len, so the
    // length has to be a power of two. w starts again at 1 in each block, which keeps rounding
    // errors from building up across blocks.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * pi / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                // A copy, since a[i + k] is overwritten before u is used the second time.
                const auto u = a[i + k];
                const auto v = times (a[i + k + len / 2], w);
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w = times (w, step);
            }
        }
    }
}

// Takes its own copy to sort, so the caller's order is kept. {4, 1, 3, 2} gives 2.5.
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}
} // namespace koband::audition
