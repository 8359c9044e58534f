#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "dsp/CubicRing.h"
#include "fx/FxParams.h"
#include "dsp/OnePoleSmoother.h"

namespace tovra::fx
{
// The stereo modulation stage: Jet (a flanger whose comb follows the hit's pitch), Phase (eight all-pass
// stages swept around that pitch) and Ensemble (three modulated taps per channel). A mode change starts the
// new mode in the other slot and crossfades to it over 20 ms. The triangle oscillator runs freely or follows
// a phase given by the caller.
class MotionStage
{
public:
    using Ring = CubicRing;

    struct Slot
    {
        bool configured = false;
        int mode = 0;
        Ring left, right;
        // Per-channel states, the left channel in lane 0 and the right in lane 1 (lanes 2 and 3 stay 0), so
        // that both channels run as one.
        alignas (16) float dcState[4] {};
        alignas (16) float fbHighPassState[4] {};
        alignas (16) float fbLowPassState[4] {};
        alignas (16) float allPassState[8][4] {};
        alignas (16) float fbState[4] {};
        float fbFade = 1.0f;

        void clearState() noexcept;
    };

    // The controls and the per-mode coefficients of a piece of up to pieceLength samples, worked out before
    // the piece is rendered (they do not depend on the signal).
    static constexpr int pieceLength = 32;
    struct Piece;

    using Smoother = OnePoleSmoother;

    MotionStage();

    // The longest delay of any mode: the rings hold this much.
    static constexpr double longestDelaySeconds = 0.15;

    // Sizes the rings for the longest delay at the rate (not positive: 48000) and resets. Allocates.
    void prepare (double sampleRate, int maxBlockSize);
    // Silences the stage at once; keeps the rate, coefficients, ring sizes and the active flag.
    void reset() noexcept;
    // Processes channels 0 and 1 in place; with Motion off or fewer than two channels it leaves the buffer
    // alone and marks the stage inactive, so its next active call starts from a reset.
    void process (juce::AudioBuffer<float>& buffer, const MotionParams& params) noexcept;

    int currentMode() const noexcept { return slots[current].mode; }
    int incomingMode() const noexcept { return slots[1 - current].mode; }
    bool isCrossfading() const noexcept { return crossfading; }
    bool isActive() const noexcept { return active; }
    // Bytes held by the delay lines.
    size_t memoryBytes() const noexcept;

private:
    void preparePiece (Piece& piece, int length, const MotionParams& params) noexcept;
    void render (Slot& slot, Piece& piece, int i, float inL, float inR, float& outL, float& outR) noexcept;
    void renderJetPiece (Slot& slot, Piece& piece, float* left, float* right, int length) noexcept;
    // Phase's coefficients for the four samples from i of a prepared piece.
    void preparePhaseGroup (Piece& piece, int i) const noexcept;
    // Renders a piece whose first four samples' coefficients are worked out, working out the rest and those of
    // the next piece's first four (when there is a next piece, prepared).
    void renderPhasePiece (Slot& slot, Piece& piece, Piece* nextPiece, float* left, float* right, int length) noexcept;

    double sampleRate = 48000.0;
    Slot slots[2];
    Ring historyLeft, historyRight;
    int current = 0;
    bool crossfading = false;
    bool active = false;
    bool lockPrimed = false;
    float crossfadePos = 0.0f;
    float crossfadeStep = 0.001f;
    float dcG = 0.0f;
    double phase = 0.0, phase2 = 0.0;
    double lockedPhase = 0.0;
    double lockCoef = 0.01;
    float maxDelay = 2.0f;
    Smoother rateSmoother, depthSmoother, feedbackSmoother, pitchSmoother1, pitchSmoother2, mixSmoother;
};
} // namespace tovra::fx
