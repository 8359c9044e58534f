#pragma once

#include <array>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>
#include "dsp/LinearRamp.h"
#include "fx/MiniStripParams.h"

namespace orlam::fx
{
// Beats (quarter notes) of each pre-delay choice, "Off" to "1/8".
extern const double preDelayBeats[10];

// The pre-delay in ms that Space uses: the chosen beats at the tempo (at least 20 bpm), at most 1 s.
double spacePreDelayMs (const MiniStripParams& params) noexcept;

// Strip stage Space: a stereo reverb in three types (Plate, Room, Hall). Per sample: a tempo-synced
// pre-delay, an optional low cut on the reverb input, a four-stage diffuser of short delay lines with
// Hadamard mixing, a sixteen-line feedback delay network with two-band decay and modulated lengths, an
// early part from the diffuser and a late part from the network, output high-pass and tone low-pass, and a
// dry/wet mix that glides over 30 ms. All delay memory is sized at preparation.
class SpaceVerb
{
public:
    static constexpr int numDiffuserStages = 4;
    static constexpr int diffuserWidth = 8;
    static constexpr int numLines = 16;

    static const float lineSignL[numLines];
    static const float lineSignR[numLines];

    // Per-line constants of the feedback network, drawn from a fixed-seed 48-bit generator.
    struct LineConstants
    {
        std::array<float, numLines> lengthScale {}, lfoRateHz {}, lfoPhase {};
    };
    static LineConstants drawLineConstants() noexcept;

    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params);
    // For an offline render of a settled hit: restarts the line modulation from its prepared phases and puts the
    // line lengths and the mix at the settings of params at once.
    void settle (const MiniStripParams& params);

    // Heap memory held by the delay lines, in bytes.
    size_t memoryBytes() const noexcept;

    // The longest wait between a sound going into Space and its first reflection coming out: the pre-delay,
    // then at most 0.4 s through the type's extra pre-delay, the diffusers and one pass of the feedback lines.
    static double longestGapMs (const MiniStripParams& params) noexcept { return spacePreDelayMs (params) + 400.0; }

private:
    // A power-of-two ring of floats. Age n is the value written n writes before the most recent one.
    // Kept private to this stage (the pre-delay).
    struct Line
    {
        std::vector<float> buffer;
        int mask = 0;
        int writePos = 0;

        void allocate (int minLength);
        void clear() noexcept;
        void write (float v) noexcept
        {
            buffer[(size_t) writePos] = v;
            writePos = (writePos + 1) & mask;
        }
        float at (int age) const noexcept { return buffer[(size_t) ((writePos - 1 - age) & mask)]; }
    };

    // The eight lines of a diffuser stage, all of one length and written together: line k lies at
    // k * (mask + 1) in one block and shares the stage's write position.
    struct DiffuserStage
    {
        std::vector<float> lines;
        int mask = 0;
        int writePos = 0;
        int delay[diffuserWidth] {};
        int destination[diffuserWidth] {};
        float offset[diffuserWidth] {};
        float sign[diffuserWidth] {};
    };

    // Samples per chunk of a block: at most 64, and never more than the diffuser lines hold beyond their
    // longest delay, so that a chunk's writes never overtake its reads.
    static constexpr int chunkLength = 64;
    int chunkLimit = 1;
    // A chunk's samples on their way through the passes of processChunk.
    struct Chunk;
    void processChunk (float* left, float* right, int numSamples, float lowCutTarget, bool lowCutInPath) noexcept;
    void takeInput (Chunk& chunk, const float* left, const float* right, float lowCutTarget, bool lowCutInPath) noexcept;
    void diffuse (Chunk& chunk) noexcept;
    void splitDiffused (Chunk& chunk) const noexcept;
    void findReadPositions (Chunk& chunk) noexcept;
    void runNetwork (Chunk& chunk) noexcept;
    void writeLines (const Chunk& chunk) noexcept;
    void mixOutput (const Chunk& chunk, float* left, float* right) noexcept;

    void updateSettings (int type, float size, float t60, float damp, double preDelayMs);
    void startStretch() noexcept;

    double sampleRate = 48000.0;

    Line preDelay[2];
    DiffuserStage diffuser[numDiffuserStages];

    // The sixteen feedback lines, each lineMask + 1 long and followed by a copy of its first three samples, one
    // after another in one block (lineStride apart). They are written together at one write position; line k
    // keeps its samples skewed by k cache lines, so that the sixteen lines' samples of one moment do not all
    // fall into one cache set.
    int lineStride() const noexcept { return lineMask + 1 + 16; }
    std::vector<float> lineMemory;
    int lineMask = 0;
    int lineWritePos = 0;
    alignas (16) float lengthTarget[numLines] {};
    alignas (16) float lengthNow[numLines] {};
    alignas (16) float gain[numLines] {};
    alignas (16) float gainHigh[numLines] {};
    alignas (16) float dampState[numLines] {};
    alignas (16) float lengthScale[numLines] {};
    alignas (16) float lfoRateHz[numLines] {};
    alignas (16) float lfoPhase[numLines] {};

    // The line modulation's sines come by series from the sine and cosine at the start of a stretch of 32
    // samples: the phases there, the series' terms (the sine as a float and its remainder, the cosine, then
    // -sin / 2, -cos / 6 and sin / 24), the groups of four lines that wrap within the stretch (these take each
    // sine on its own) and the samples left in the stretch.
    static constexpr int stretchLength = 32;
    alignas (16) float anchorPhase[numLines] {};
    alignas (16) float sineSeries[6][numLines] {};
    bool directStretch[numLines / 4] {};
    int untilAnchor = 0;

    float highPassState[2] {}, lowPassState[2] {};

    int preDelaySamples = 0;

    float dampCoef = 0.0f, modDepth = 0.0f, highPassCoef = 0.0f, lowPassCoef = 0.0f;
    float earlyLevel = 0.0f, outputGain = 1.0f;

    koband::LinearRamp mixGlide;
    bool settingsValid = false;

    float lowCutState[2][2] {};
    float lowCutCoef = 0.0f;
    float lowCutNowHz = 0.0f;
    // The low cut's coefficient at lowCutKeyHz: the smoothed frequency comes to rest, and then so does it.
    float lowCutKeyHz = -1.0f, lowCutK = 0.0f;

    int cachedType = -1;
    float cachedSize = 0.0f, cachedT60 = 0.0f, cachedDamp = 0.0f;
    double cachedPreDelayMs = 0.0;
};
} // namespace orlam::fx
