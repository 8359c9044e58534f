#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/LinearRamp.h"
#include "engine/NoiseColour.h"
#include "dsp/HalfBand2x.h"

// Layer A: the synthesised metallic voice (square oscillators, coloured noise, Ring, hold tail, drive and
// tone filter). A plain class owned by the processor and by every offline preview.
//
// Use: prepare, then every block setParams and process; at a hit setParams, noteOn, process. The loudness
// make-up is analytic: setParams works out the power of the metal and noise parts behind a fixed reference
// high-pass from the square waves' harmonic series and the filters' exact responses, and caches each sum
// until one of its inputs changes, so that spread, pitch, bank, colour, tone and the Ring keep the level.
class HatDsp
{
public:
    // Layer A's settings for one block, filled from the parameter tree by koband::readVoiceParams.
    struct Params
    {
        float tone = 0.4f;
        float decayMs = 80.0f;
        float tuneSt = 0.0f;
        float toneFilterHz = 7000.0f;
        float metallicSpread = 0.6f;
        float noiseColor = 0.5f;
        int noiseType = 0;
        float drive = 0.15f;
        float velocitySens = 0.6f;
        float outputDb = 0.0f;
        float pitchSt = 0.0f;
        float layerAWeight = 1.0f;
        float synAttackMs = 0.0f;
        float synDecayMs = 150.0f;
        float synSustain = 1.0f;
        float synLengthMs = 3000.0f;
        float synReleaseMs = 30.0f;
        float holdLevel = 0.0f;
        float holdTimeMs = 2000.0f;
        float lowBand = 0.0f;
        float lowBandHz = 1000.0f;
        int metalBank = 0;
        float stereoWidth = 0.0f;
        float xmod = 0.0f;
        float toneReso = 0.0f;
        float noiseRing = 0.0f;
        float noiseRingHz = 5000.0f;
        float filterTrack = 0.0f;
    };

    HatDsp();
    ~HatDsp();

    // Sizes the ring buffers and measures the noise colours (allocates); the block size is not used.
    void prepare (double sampleRate, int maxBlock);
    // Back to the state prepare leaves, at the prepared rate, without measuring the rate's tables again: the
    // next hit sounds exactly as after prepare.
    void reset();
    // Maps the settings to smoother targets and make-up gains. Never allocates; heavy sums only on change.
    void setParams (const Params& p);
    // Starts a hit at once (a sounding hit is restarted from silence).
    void noteOn (float velocity);
    // Renders layer A added into the buffer; layerB (may be null) is mixed in through the drive curve.
    void process (juce::AudioBuffer<float>& buffer, const float* layerB);

    bool isActive() const noexcept { return active; }

    // The metal make-up for the bank, tracking and cross-modulation in use; fills dryPower and crossPower.
    float extMetalMakeup (const Params& p, float spread, float semitones);
    // Power of the blended, made-up voice behind a tone high-pass with the given g and damping.
    double mixPowerThroughHp (const Params& p, float semitones, float toneAngle, double metalMakeupGain,
                              double g, double damping) const;
    // Summed power of the neighbour products of a bank of square waves read from a power table.
    double productPower (const double* frequencies, int count, const float* table) const;

    static constexpr int tableSize = 2049;

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    // Tuned comb in the noise path: integer delay, fractional allpass, a gentle low-pass and a DC blocker
    // in a soft-limited feedback loop.
    struct RingResonator
    {
        double sampleRate = 48000.0;
        std::vector<float> buffer;
        int32_t mask = 0;
        int32_t writeIndex = 0;
        int32_t delay = 1;
        float feedback = 0.0f;
        float inputGain = 1.0f;
        float damping = 0.0f;
        float allpassCoef = 0.0f;
        float dcCoef = 0.999f;
        float apIn = 0.0f, apOut = 0.0f;
        float lpOut = 0.0f;
        float dcIn = 0.0f, dcOut = 0.0f;

        void clear() noexcept;
        void setUp (float amount, float ringHz, double voiceRate) noexcept;
        float process (float in, float outGain) noexcept
        {
            const float x = buffer[(size_t) ((writeIndex - delay) & mask)];
            const float y = allpassCoef * x + apIn - allpassCoef * apOut;
            apIn = x;
            apOut = y;
            lpOut = (1.0f - damping) * y + damping * lpOut;
            dcOut = dcCoef * dcOut + (lpOut - dcIn);
            dcIn = lpOut;
            const float v = 0.1f * inputGain * in + feedback * dcOut;
            const float half = 0.5f * v;
            buffer[(size_t) writeIndex] = v / std::sqrt (half * half + 1.0f);
            writeIndex = (writeIndex + 1) & mask;
            return v * outGain / 0.1f;
        }
    };

    // Per-call choices that fix which parts of the frame run.
    struct BlockSetup
    {
        bool toneMoving = false;
        bool lowMoving = false;
        bool pair = false;
        float bankGain = 0.40824828f;
        const float* panLeft = nullptr;
        const float* panRight = nullptr;
        // Sample counts whose synth envelope is the sustain level.
        int64_t sustainFrom = 0, sustainUntil = -1;
        float sustainLevel = 1.0f;
    };

    template <bool stereo, bool crossMod, bool extras>
    int renderVoice (float* const* out, int numOut, int numSamples, const float* layerB, const BlockSetup& setup);
    void renderLayerBAlone (float* const* out, int numOut, int start, int end, const float* layerB);
    void endHit() noexcept;
    void snapAll() noexcept;
    void refreshDrive (float amount) noexcept;
    void checkExtKeys (float spread, float semitones, int bank, double hpHz) noexcept;
    void bankFrequencies (float semitones, double* f) const noexcept;
    // Power of a unit square wave at f behind h. slot names the cached harmonic angles to use (0..5: the six
    // oscillators at the make-up pitch, 6..11: the bank at the bank pitch).
    double squarePower (double f, const Biquad& h, int slot) const noexcept;
    double crossPower (double fa, double fb, const float* table) const noexcept;
    void fillPowerTable (const Biquad& h, float* table) const noexcept;
    double lookup (const float* table, double hz) const noexcept;
    float ringMakeup (float amount, float ringHz) const noexcept;
    float synthEnvelopeAt (double ms) const noexcept;

    double sampleRate = 48000.0;
    double centreRatio = 2.028471;
    Biquad referenceHp;
    Params params;
    float ratios[6] {};
    float phases[6] {};
    uint32_t noiseState = 0x9E3779B9u;
    koband::NoiseColour colour;
    float noiseBpState[2] {};
    float toneHpState[2] {};
    float env = 0.0f;
    float attackStep = 1.0f;
    float decayMul = 0.999f;
    int32_t attackLeft = 0;
    bool active = false;
    float velocityGain = 1.0f;
    float brightness = 1.0f;
    float driveOffset = 0.0f;
    int64_t sampleCount = 0;
    float metalMakeup = 1.0f;
    bool metalMakeupValid = false;
    float noiseMakeup = 1.0f;
    static constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
    static constexpr double nanD = std::numeric_limits<double>::quiet_NaN();
    float keySpread = nanF, keySemitones = nanF, keyNoiseColour = nanF;

    koband::LinearRamp metalWeight, noiseWeight, toneG, noiseG, driveAmount, outputGain, pitchRatio, metalGain,
        noiseGain;

    Biquad noiseBandPass;
    Biquad lowBandPass;
    float referencePower[tableSize] {};
    float lowBandPower[tableSize] {};

    double keyNoiseHz = nanD, keyLowNoiseHz = nanD;
    float keyExtSpread = nanF, keyExtSemitones = nanF;
    int32_t keyExtBank = -1;
    double dryPower = -1.0, crossPowerCache = -1.0, lowMetalPower = -1.0, lowCrossPower = -1.0,
           lowNoisePower = -1.0;
    double keyLowBandHz = nanD;
    double keyToneG = -1.0, keyResoNoiseHz = -1.0;
    float keyDamping = -1.0f;
    float resoComp = 1.0f;
    float keyToneAngle = -1.0f;
    bool resoValid = false;
    double trackedHpHz = nanD;
    double keyExtHpHz = nanD;
    bool trackedTableValid = false;
    float keyRingFeedback = 0.0f;
    double keyRingHz = -1.0, keyRingNoiseHz = -1.0;
    Biquad trackedHp;
    float trackedPower[tableSize] {};
    float ringGain = 1.0f;
    double keyMakeupHpHz = nanD;

    bool holdOn = false, stereoOn = false, xmodOn = false, ringOn = false;
    float holdEnv = 0.0f;
    float holdMul = 0.999f;
    float holdBlend = 0.0f;
    float panL[6] {}, panR[6] {};
    float pairPanL[2] {}, pairPanR[2] {};
    float sideLaw = 1.0f;
    float sideWidth = 0.0f;
    uint32_t noiseStateR = 0x85EBCA6Bu;
    koband::NoiseColour colourR;
    float noiseBpStateR[2] {}, toneHpStateR[2] {};
    float lowBandState[2] {}, lowBandStateR[2] {};
    tovra::fx::HalfBand2x decimator, decimatorR;
    RingResonator ring, ringR;

    koband::LinearRamp toneDamping, toneComp, lowDry, lowWet, lowBandG, lowBandGain, xmodDry, xmodRing;

    // Values derived from smoothers, recomputed only when the smoothed input changes.
    float driveKey = nanF, driveK = 0.0f, driveNorm = 1.0f;

    // cos and sin of w and 2w for the odd harmonics of one oscillator frequency. Several make-up sums run
    // over the same harmonics with different filters; keeping the angles makes a preset change cost one set of
    // trigonometric calls per oscillator instead of one per sum, with the same results.
    struct HarmonicAngles
    {
        double frequency = std::numeric_limits<double>::quiet_NaN();
        int terms = 0;
        double c[512], s[512], c2[512], s2[512];
    };
    static constexpr int numAngleSlots = 12;
    std::unique_ptr<HarmonicAngles[]> angles; // filled lazily by the const power sums; sized once, at construction

    void invalidateCaches() noexcept;
};
