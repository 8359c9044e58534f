// Measures the embedded factory samples to check that each sounds like its name: its kind sets how long
// it rings (ticks and closed hats short, rides and crashes long), its tone word how bright it is (Dark to
// Sharp), and every one peaks at -1 dBFS and ends in silence.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "KobandSamples.h"
#include "tools/HitMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <vector>

using koband::audition::fft;

namespace
{
// The order matters: KindSetsTheLengthOfTheRing compares the mean ring of neighbours in this list,
// so a new kind has to go in at its place by length.
const char* const kindNames[] = { "Tick", "Closed Hat", "Shaker", "Open Hat", "Ride", "Crash" }; // shortest first
// Darkest first: ToneWordsRunFromDarkToSharp expects the mean centroid to rise from one entry to
// the next.
const char* const toneWords[] = { "Dark", "Warm", "Round", "Punchy", "Crisp", "Bright", "Sharp" };

struct Measures
{
    juce::String kind, tone;
    double seconds = 0;
    double peakDb = 0;
    double centroidHz = 0; // energy-weighted spectral centroid
    double ringMs = 0;     // from the loudest 5 ms to the last 5 ms within 40 dB of it
    double attackMs = 0;   // 10 % to 90 % of the peak
    double tailDb = 0;     // level of the last 10 ms against the peak
    double mean = 0;
};

// Expects a 44-byte header followed by one channel of 24-bit little-endian samples. The data must
// not be silent and must last at least 10 ms, or the peak level, the envelope and the tail have
// nothing to work on. Kind and tone stay empty here; allSamples fills them in from the file name.
Measures measure (const char* data, int size)
{
    Measures m;
    // The sample rate is stored low byte first. For 44100 Hz the bytes are 44 AC 00 in hex: 68 +
    // 172 * 256 = 44100.
    const double rate = (double) ((uint8_t) data[24] | (uint8_t) data[25] << 8 | (uint8_t) data[26] << 16);
    const int frames = (size - 44) / 3;
    std::vector<double> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto* p = reinterpret_cast<const uint8_t*> (data + 44 + 3 * i);
        int32_t v = p[0] | p[1] << 8 | p[2] << 16;
        // Bit 23 is the sign, so negative values are moved down by 2^24: FF FF FF reads as
        // 16777215 and becomes -1. Dividing by 2^23 then maps the full range to -1.0 up to just
        // below 1.0.
        if ((v & 0x800000) != 0)
            v -= 1 << 24;
        x[(size_t) i] = v / 8388608.0;
    }
    m.seconds = frames / rate;

    double peak = 0, sum = 0;
    for (double v : x)
    {
        peak = std::max (peak, std::abs (v));
        sum += v;
    }
    m.peakDb = 20.0 * std::log10 (peak);
    m.mean = sum / frames;

    // 5 ms windows that overlap by half. At 44100 Hz that is 220 frames with a hop of 110.
    const int window = (int) (rate / 200), hop = window / 2;
    std::vector<double> envelope;
    for (int i = 0; i + window <= frames; i += hop)
    {
        double e = 0;
        for (int j = 0; j < window; ++j)
            e += x[(size_t) (i + j)] * x[(size_t) (i + j)];
        envelope.push_back (std::sqrt (e / window));
    }
    const auto loudest = (size_t) (std::max_element (envelope.begin(), envelope.end()) - envelope.begin());
    size_t last = loudest;
    // The scan runs to the end instead of stopping at the first quiet window, so a hit that dips
    // and swells again counts up to its last loud window. A factor of 0.01 in amplitude is 40 dB.
    for (size_t i = loudest; i < envelope.size(); ++i)
        if (envelope[i] >= envelope[loudest] * 0.01)
            last = i;
    m.ringMs = 1000.0 * (double) (last - loudest) * hop / rate;

    // Half-millisecond slices, 22 frames at 44100 Hz. The lower bound of 1 keeps the loop below
    // advancing at very low rates.
    const int slice = std::max (1, (int) (rate / 2000));
    std::vector<double> peaks;
    for (int i = 0; i + slice <= frames; i += slice)
    {
        double p = 0;
        for (int j = 0; j < slice; ++j)
            p = std::max (p, std::abs (x[(size_t) (i + j)]));
        peaks.push_back (p);
    }
    // Index of the first slice whose peak reaches the given share of the whole file's peak.
    const auto reach = [&] (double share) {
        return (size_t) (std::find_if (peaks.begin(), peaks.end(), [&] (double p) { return p >= share * peak; }) - peaks.begin());
    };
    // The result moves in steps of one slice, and is 0 when both levels are reached in the same
    // slice. Slices 2 and 8 at 44100 Hz give 6 * 22 / 44100, about 3 ms.
    m.attackMs = 1000.0 * (double) (reach (0.9) - reach (0.1)) * slice / rate;

    const int tail = (int) (rate / 100);
    double tailEnergy = 0;
    for (int i = frames - tail; i < frames; ++i)
        tailEnergy += x[(size_t) i] * x[(size_t) i];
    // The tiny addend keeps the logarithm finite when the tail is all zeros; such a tail reads
    // about -300 dB before the peak is subtracted.
    m.tailDb = 10.0 * std::log10 (tailEnergy / tail + 1e-30) - m.peakDb;

    const size_t fftSize = 2048;
    double weighted = 0, energy = 0;
    // The first block runs even when the sample is shorter than 2048 frames, with zeros filling
    // the rest. Later blocks overlap by half and must fit completely.
    for (size_t start = 0; start == 0 || start + fftSize <= (size_t) frames; start += fftSize / 2)
    {
        std::vector<std::complex<double>> bins (fftSize);
        for (size_t j = 0; j < fftSize; ++j)
        {
            const double v = start + j < (size_t) frames ? x[start + j] : 0.0;
            bins[j] = v * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) j / fftSize));
        }
        fft (bins);
        // Bin 0 is the DC offset and the upper half mirrors the lower for real input, so both are
        // left out. Bin 100 at 44100 Hz stands for about 2153 Hz.
        for (size_t k = 1; k < fftSize / 2; ++k)
        {
            const double p = std::norm (bins[k]);
            weighted += p * (double) k * rate / fftSize;
            energy += p;
        }
    }
    // Energies are summed over the blocks before dividing, so loud blocks weigh more than the
    // quiet decay.
    m.centroidHz = weighted / energy;
    return m;
}

// Measured once, on first use, and shared by the tests. Entry i belongs to originalFilenames[i],
// which the tests rely on to name a failing sample.
const std::vector<Measures>& allSamples()
{
    static const std::vector<Measures> list = [] {
        std::vector<Measures> out;
        for (int i = 0; i < KobandSamples::namedResourceListSize; ++i)
        {
            int size = 0;
            const char* data = KobandSamples::getNamedResource (KobandSamples::namedResourceList[i], size);
            auto m = measure (data, size);
            const juce::String name (KobandSamples::originalFilenames[i]);
            // The spaces make sure that a whole word matches. "Plinq Crash Dark 01.wav" gets the
            // tone Dark here and the kind Crash below; a name that fits no word leaves its field
            // empty, which the first test reports.
            for (auto* tone : toneWords)
                if (name.contains (juce::String (" ") + tone + " "))
                    m.tone = tone;
            for (auto* kind : kindNames)
                if (name.startsWith (juce::String ("Plinq ") + kind + " "))
                    m.kind = kind;
            out.push_back (m);
        }
        return out;
    }();
    return list;
}

// Averages one field, chosen by member pointer, over the samples of a kind. An empty tone takes in
// every tone, and no match gives 0.
double meanOf (const juce::String& kind, const juce::String& tone, double Measures::*field)
{
    double sum = 0;
    int n = 0;
    for (const auto& m : allSamples())
        if (m.kind == kind && (tone.isEmpty() || m.tone == tone))
        {
            sum += m.*field;
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}
} // namespace

TEST (FactorySampleSound, EachPeaksAtMinusOneDbAndEndsInSilence)
{
    ASSERT_EQ (allSamples().size(), 125u);
    for (int i = 0; i < (int) allSamples().size(); ++i)
    {
        const auto& m = allSamples()[(size_t) i];
        SCOPED_TRACE (KobandSamples::originalFilenames[i]);
        EXPECT_FALSE (m.kind.isEmpty());
        EXPECT_FALSE (m.tone.isEmpty());
        EXPECT_NEAR (m.peakDb, -1.0, 0.05);
        EXPECT_LT (m.tailDb, -45.0) << "the sample is cut off while still sounding";
        EXPECT_LT (std::abs (m.mean), 1e-3) << "DC offset";
    }
}

// How long each kind rings: ticks and closed hats short, shakers a little longer, open hats under a
// second, rides and crashes long, crashes longest.
TEST (FactorySampleSound, KindSetsTheLengthOfTheRing)
{
    struct Window
    {
        const char* kind;
        double minSeconds, maxSeconds, minRingMs, maxRingMs;
    };
    // Neighbouring ranges overlap, for example rings of 30 to 60 ms suit both a tick and a closed
    // hat. The comparison of means after this loop is what keeps the kinds in order.
    const Window windows[] = {
        { "Tick", 0.05, 0.1, 5, 60 },         { "Closed Hat", 0.06, 0.3, 30, 220 }, { "Shaker", 0.15, 0.4, 80, 300 },
        { "Open Hat", 0.45, 1.3, 400, 1300 }, { "Ride", 0.9, 1.75, 750, 1500 },     { "Crash", 1.6, 2.5, 1100, 2000 },
    };
    for (const auto& w : windows)
        for (int i = 0; i < (int) allSamples().size(); ++i)
        {
            const auto& m = allSamples()[(size_t) i];
            if (m.kind != w.kind)
                continue;
            SCOPED_TRACE (KobandSamples::originalFilenames[i]);
            EXPECT_GE (m.seconds, w.minSeconds);
            EXPECT_LE (m.seconds, w.maxSeconds);
            EXPECT_GE (m.ringMs, w.minRingMs);
            EXPECT_LE (m.ringMs, w.maxRingMs);
        }

    for (size_t k = 1; k < std::size (kindNames); ++k)
        EXPECT_LT (meanOf (kindNames[k - 1], {}, &Measures::ringMs), meanOf (kindNames[k], {}, &Measures::ringMs))
            << kindNames[k - 1] << " against " << kindNames[k];
}

// Within every kind the tone words run from dark to sharp: each word's mean spectral centroid lies clearly
// above the previous word's, and Sharp is at least twice as bright as Dark.
TEST (FactorySampleSound, ToneWordsRunFromDarkToSharp)
{
    for (auto* kind : kindNames)
    {
        std::printf ("%-10s", kind);
        for (size_t t = 0; t < std::size (toneWords); ++t)
        {
            const double centroid = meanOf (kind, toneWords[t], &Measures::centroidHz);
            std::printf ("  %s %5.0f Hz %4.0f ms", toneWords[t], centroid, meanOf (kind, toneWords[t], &Measures::ringMs));
            // The 5 % margin means that after a mean of 4000 Hz the next word needs more than 4200
            // Hz. A word without samples has mean 0 and fails here.
            if (t > 0)
                EXPECT_GT (centroid, 1.05 * meanOf (kind, toneWords[t - 1], &Measures::centroidHz)) << kind << " " << toneWords[t];
        }
        std::printf ("\n");
        EXPECT_GT (meanOf (kind, "Sharp", &Measures::centroidHz), 2.0 * meanOf (kind, "Dark", &Measures::centroidHz)) << kind;
    }
}

// Onsets: Round hats swell in softly, Sharp hats and every tick strike at once, shakers build up.
TEST (FactorySampleSound, OnsetsFitTheirNames)
{
    for (auto* kind : { "Closed Hat", "Open Hat" })
    {
        EXPECT_GT (meanOf (kind, "Round", &Measures::attackMs), 3.0) << kind;
        EXPECT_LT (meanOf (kind, "Sharp", &Measures::attackMs), 1.5) << kind;
    }
    for (int i = 0; i < (int) allSamples().size(); ++i)
    {
        const auto& m = allSamples()[(size_t) i];
        SCOPED_TRACE (KobandSamples::originalFilenames[i]);
        // Attack times come in half-millisecond slices, so a tick may take two of them at most.
        if (m.kind == "Tick")
            EXPECT_LE (m.attackMs, 1.0);
        if (m.kind == "Shaker")
            EXPECT_GE (m.attackMs, 2.0);
    }
}
