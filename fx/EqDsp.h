#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "fx/MiniStripParams.h"

namespace orlam::fx
{
// Strip stage Sculpt: a five-band equaliser in series (24 dB/octave high-pass, low shelf at 120 Hz, mid bell,
// high shelf at 6 kHz, 24 dB/octave low-pass). Neutral bands are skipped, so the default settings leave the
// signal bit-identical. Bands are redesigned only when their settings change, at the start of a call.
class EqDsp
{
public:
    enum Kind
    {
        highPass = 0,
        lowShelf = 1,
        bell = 2,
        highShelf = 3,
        lowPass = 4
    };

    static constexpr int numBands = 5;
    static constexpr int maxSections = 4;

    // One band's design request; kinds that have no gain use 0, those without Q use 1.
    struct BandParams
    {
        float freqHz = 1000.0f;
        float gainDb = 0.0f;
        float q = 1.0f;
    };

    // A cascade of second-order sections (single precision, transposed direct form II), two channels each.
    struct BandFilter
    {
        struct Section
        {
            float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
            float z1[2] {}, z2[2] {};
        };

        Section sections[maxSections];
        int numSections = 0;

        void clearState() noexcept;
        void process (float* data, int numSamples, int channel) noexcept;
        static void processSection (Section& s, float* data, int numSamples, int channel) noexcept;
    };

    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params);

    // Designs one band (Audio EQ Cookbook formulas in double precision, stored as floats), states cleared.
    static BandFilter makeBand (int kind, const BandParams& params, double sampleRate);

    // Whether a band of this kind changes the signal with these settings.
    static bool isActive (int kind, const BandParams& params) noexcept;

private:
    // The two channels' cascade of every active band's sections, all sections side by side.
    void processStereo (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    BandFilter bands[numBands];
    BandParams lastParams[numBands];
    bool designed = false;
};
} // namespace orlam::fx
