#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstdint>
#include <vector>
#include "fx/MiniStrip.h"
#include "fx/MiniStripParams.h"
#include "fx/FxParams.h"
#include "fx/GritStage.h"
#include "fx/MotionStage.h"
#include "dsp/Random48.h"

namespace koband
{
// The effect chain every hit passes after the two layers are mixed: a per-hit Vary Tone humaniser, the
// six-stage strip, Grit after Heat at twice the rate, and three Motion voices after Press so that the Motion
// tail of an earlier hit rings out under a newer one. It also keeps the hit bookkeeping.
class FxChain
{
public:
    struct MotionVoice
    {
        tovra::fx::MotionStage stage;
        int64_t position = 0;      // samples rendered since the voice's hit; places its modulation phase
        float pitchHz = 0.0f;      // pitch of the hit the voice took
        bool active = false;       // rendered since it took its hit
        bool ringing = false;      // retired by a newer hit, rendering its tail on silence
        int silentSamples = 0;     // consecutive ring-out samples below 1e-6
    };

    static constexpr int numMotionVoices = 3;

    FxChain();
    ~FxChain();

    // Sizes and tunes every stage, then resets. Allocates: never while another thread processes.
    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    // Back to a fresh start without hits, keeping coefficients and buffer sizes.
    void reset();
    // After reset, for an offline render: the strip's glides start at the settings instead of moving to them.
    void settle (const orlam::fx::MiniStripParams& params);
    // Hands a new hit over; the next process call renders its first samples.
    void noteHit (float pitchHz);
    // Runs the chain in place: the strip on its channels, Vary Tone, Grit and Motion on channels 0 and 1.
    void process (juce::AudioBuffer<float>& buffer, const orlam::fx::MiniStripParams& params,
                  const FxExtraParams& extra);

    // The longest stretch, in samples, for which the chain's output can stay quiet while a hit is still on its
    // way through its delay lines: Motion's rings, Relay's echoes and Space's pre-delay and reverb lines, for the
    // stages that are on, one after another. Once the input has been silent and the output quiet for longer,
    // nothing more can come out.
    int quietGapSamples (const orlam::fx::MiniStripParams& params, const FxExtraParams& extra) const noexcept;

    int getHitCount() const noexcept { return hitCount; }
    bool isHitPending() const noexcept { return hitPending; }
    int64_t getSamplesSinceHit() const noexcept { return samplesSinceHit; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getTrailingSilence() const noexcept { return trailingSilence; }
    int getCurrentVoice() const noexcept { return currentVoice; }
    const MotionVoice& getMotionVoice (int index) const noexcept { return motionVoices[index]; }
    int getRingOutHold() const noexcept { return ringOutHold; }
    // How many strip calls the last process call made: 1 on the plain path, 3 when the extras split it.
    int getStripCallsLastBlock() const noexcept { return stripCallsLastBlock; }

    struct VaryToneState
    {
        float lowGain, highGain, lowTarget, highTarget, driftGain, level, driftStep;
        bool active;
    };
    VaryToneState getVaryToneState() const noexcept;

    // Bytes of audio memory the chain's own stages hold after prepare (scratch and Motion delay lines).
    size_t memoryBytes() const noexcept;

    orlam::fx::MiniStrip strip;

private:
    void ringOut (MotionVoice& voice, float* left, float* right, int numSamples, const tovra::fx::MotionParams& motion);
    void renderVoice (MotionVoice& voice, float* left, float* right, int numSamples, tovra::fx::MotionParams& motion);
    void startCurrentVoice();
    void takeHit (const FxExtraParams& extra);
    void resetVaryTone() noexcept;
    void applyVaryTone (float* left, float* right, int numSamples) noexcept;
    float nextRandom() noexcept;
    void runStrip (juce::AudioBuffer<float>& buffer, const orlam::fx::MiniStripParams& params,
                   orlam::fx::Stage from, orlam::fx::Stage to);

    float hitPitchHz = 0.0f;
    int64_t samplesSinceHit = 0;
    int hitCount = 0;
    bool hitPending = false;
    double sampleRate = 48000.0;

    tovra::fx::GritStage grit;
    bool gritWasOn = false;
    int trailingSilence = 64;

    MotionVoice motionVoices[numMotionVoices];
    int currentVoice = 0;
    bool motionWasOn = false;
    int ringOutHold = 7680;
    std::vector<float> scratchLeft, scratchRight;

    Random48 randomState { 0x70E5EED5ULL };
    float toneStateLeft = 0.0f, toneStateRight = 0.0f;
    float toneSplitCoef = 0.1f;
    float toneSmoothCoef = 0.01f;
    float lowGain = 1.0f, highGain = 1.0f;
    float lowTarget = 1.0f, highTarget = 1.0f;
    float driftGain = 1.0f;
    float level = 1.0f;
    float driftStep = 1.0f;
    bool varyToneActive = false;

    int stripCallsLastBlock = 0;
};
} // namespace koband
