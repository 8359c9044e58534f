#pragma once

#include <array>
#include <complex>
#include <vector>

namespace koband::audition
{
// The figures by which the factory presets are judged as a listener hears them: one rendered hit, reduced to
// its level, peak, brightness, attack, length, balance and the way it ends. The generator of the factory list
// and the check of the shipped list both use these definitions, so a figure means the same thing in both.
struct HitFigures
{
    // Loudest 50 ms: the highest mean power of both channels over 50 ms windows stepped by 5 ms, in dBFS.
    double levelDb = silentDb;

    // True peak: the highest magnitude of either channel, at the samples and between them by 4x windowed-sinc
    // interpolation (Kaiser, 32 taps a phase; searched wherever a neighbouring sample is within 6 dB of the
    // sample peak), in dBFS.
    double truePeakDb = silentDb;

    // Spectral centroid of the first 100 ms: the mid channel in Hann-windowed frames of 1024 samples centred
    // every 256 samples from the note's start up to 100 ms (silence before the start); the power spectra of the
    // frames are summed and their power-weighted mean frequency over 20 Hz to 20 kHz is taken, in Hz.
    double centroidHz = 0.0;

    // Transient over body: the loudest 5 ms window (stepped by 1 ms) inside the first 30 ms against the mean
    // power from 50 ms to 150 ms, in dB (capped at 99 when the body is silent).
    double transientDb = 0.0;

    // Ring time: the end of the last 10 ms window (stepped by 1 ms) whose power is within 40 dB of the
    // loudest 10 ms window, in ms from the note's start.
    double ringMs = 0.0;

    // Balance: the energy of the left channel over that of the right, in dB (positive: heavier on the left).
    double balanceDb = 0.0;

    // Abrupt end: from -60 dBFS or more, the peak of either channel falls by more than 12 dB within 2 ms and
    // never comes back: the peak over the 2 ms before a whole millisecond is audible, and the peak over every
    // 2 ms after it stays more than 12 dB lower to the end of the hit. The largest such fall is reported: where
    // (ms), from which level (dBFS) and by how much (dB, to the next 2 ms).
    bool abruptEnd = false;
    double abruptAtMs = 0.0;
    double abruptFromDb = silentDb;
    double abruptDropDb = 0.0;

    // Envelope: the mean power of both channels in each 10 ms from the note's start, in dB against the loudest
    // of them (0 there), and never below -envelopeRangeDb.
    std::vector<double> envelopeDb;

    // Spectrum: the energy of the whole hit in each third-octave band, both channels, in dB against the energy
    // of all the bands together, and never below -spectrumRangeDb. The bands are centred on 1 kHz times 2^(k/3)
    // for k = -12..12 (63 Hz to 16 kHz); the power comes from Hann-windowed frames of 4096 samples every 2048.
    static constexpr int bandCount = 25;
    std::array<double, bandCount> bandsDb {};

    // No sample of the hit reaches -100 dBFS: there is nothing to hear.
    bool silent = true;

    double lengthMs = 0.0;

    static constexpr double silentDb = -200.0;
};

// Rules of the measures, in one place.
namespace measure
{
constexpr double levelWindowMs = 50.0;
constexpr double levelHopMs = 5.0;
constexpr double centroidSpanMs = 100.0;
constexpr double transientWindowMs = 5.0;
constexpr double transientSpanMs = 30.0;
constexpr double bodyFromMs = 50.0;
constexpr double bodyToMs = 150.0;
constexpr double ringWindowMs = 10.0;
constexpr double ringRangeDb = 40.0;
constexpr double abruptSpanMs = 2.0;
constexpr double abruptDropDb = 12.0;
constexpr double audibleDb = -60.0;
constexpr double silenceDb = -100.0;
constexpr double envelopeFrameMs = 10.0;
constexpr double envelopeRangeDb = 40.0;
constexpr double spectrumRangeDb = 40.0;
// How far below a hit's loudest 10 ms, or its loudest band, a difference is still heard: further down, the loud
// part masks it.
constexpr double heardRangeDb = 30.0;
} // namespace measure

// How far apart two hits sound, leaving their levels aside: the root-mean-square difference of their envelopes
// and of their third-octave spectra, in dB, over what a listener hears of them: the 10 ms and the bands within
// heardRangeDb of each hit's loudest (what lies deeper counts as lying at that depth, and so does the shorter
// hit after its end), each counted where either hit reaches into that range.
double envelopeDistanceDb (const HitFigures& a, const HitFigures& b);
double spectrumDistanceDb (const HitFigures& a, const HitFigures& b);
// Both together: the root of the sum of their squares.
double soundDistanceDb (const HitFigures& a, const HitFigures& b);

// Measures a stereo hit that starts (the note-on) at sample 0. right may equal left for a mono signal.
HitFigures measureHit (const float* left, const float* right, int numSamples, double sampleRate);

// In-place radix-2 FFT (forward, unscaled) of a power-of-two length.
void fft (std::vector<std::complex<double>>& bins);

// The median of a list of figures (the mean of the middle two for an even count); 0 for an empty list.
double median (std::vector<double> values);
} // namespace koband::audition
