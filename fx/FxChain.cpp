/*
 * Runs the effect strip and, for stereo blocks with an extra switched on, inserts Grit between the
 * strip's Heat and Sculpt stages and Motion between Press and Relay, with a per-hit tone variation
 * ahead of Heat. Calls to prepare and reset come first. After that noteHit only records a hit, and
 * the next process call acts on it at the start of its block. Motion uses a pool of voices: the
 * current one processes the live signal, while voices left by earlier hits ring out on silence and
 * are added on top.
 */
#include "fx/FxChain.h"
#include <algorithm>
#include <cmath>

namespace koband
{
namespace
{
constexpr uint64_t randomSeed = 0x70E5EED5ULL;
// Ceiling for the quiet-run counter, so that hours of silence can't overflow an int.
constexpr int silentRunLimit = 1 << 30;
constexpr int motionChunk = 32;

// Decibels to gain as JUCE converts them: -100 dB and below is silence.
inline float decibelsToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }

// Length of the run of samples at or below 1e-5 at the end of a stereo block, continuing `previous` when the
// whole block is quiet.
int trailingQuietRun (const float* left, const float* right, int n, int previous) noexcept
{
    // Searches backwards for the last loud sample: with n = 8 and that sample at index 5, the run
    // is 2 and `previous` is dropped.
    for (int i = n - 1; i >= 0; --i)
        if (std::abs (left[i]) > 1e-5f || std::abs (right[i]) > 1e-5f)
            return n - 1 - i;
    return (int) std::min<int64_t> ((int64_t) previous + n, silentRunLimit);
}
} // namespace

FxChain::FxChain() = default;

FxChain::~FxChain()
{
    std::vector<float>().swap (scratchLeft);
    std::vector<float>().swap (scratchRight);
}

void FxChain::prepare (double rate, int maxBlockSize, int numChannels)
{
    const double r = rate > 0.0 ? rate : 48000.0;
    strip.prepare (rate, maxBlockSize, numChannels);

    sampleRate = r;
    grit.prepare (r);
    for (auto& voice : motionVoices)
        voice.stage.prepare (r, maxBlockSize);

    // At least 64 samples, so that ringOut has room to work in even when the host announces a
    // block size of 0.
    const auto scratchLength = (size_t) std::max (64, maxBlockSize);
    scratchLeft.assign (scratchLength, 0.0f);
    scratchRight.assign (scratchLength, 0.0f);

    // Coefficient of the 1200 Hz split in applyVaryTone, about 0.073 at 48000 Hz. The next one
    // gives the gains a 2 ms time constant, about 0.0104 per sample at that rate.
    const double t = std::tan (juce::MathConstants<double>::pi * 1200.0 / r);
    toneSplitCoef = (float) (t / (1.0 + t));
    toneSmoothCoef = (float) (1.0 - std::exp (-1.0 / (0.002 * r)));
    ringOutHold = (int) (0.16 * r);

    reset();
}

void FxChain::reset()
{
    strip.reset();

    hitPitchHz = 0.0f;
    samplesSinceHit = 0;
    hitCount = 0;
    hitPending = false;

    grit.clearState();
    gritWasOn = false;
    // Equals the threshold in takeHit, so the signal counts as already silent after a reset.
    trailingSilence = 64;

    for (auto& voice : motionVoices)
    {
        voice.stage.reset();
        voice.silentSamples = 0;
        voice.position = 0;
        voice.pitchHz = 0.0f;
        voice.active = voice.ringing = false;
    }
    currentVoice = 0;
    motionWasOn = false;

    // Restoring the seed makes the variation draws repeat in the same sequence after a reset.
    randomState.state = randomSeed;
    resetVaryTone();
}

void FxChain::settle (const orlam::fx::MiniStripParams& params)
{
    strip.settle (params);
}

// Upper estimate of how long the output may stay quiet before a delayed sound appears. The stages
// run in series, so their longest gaps add up, and the sum is rounded up to whole samples.
int FxChain::quietGapSamples (const orlam::fx::MiniStripParams& params, const FxExtraParams& extra) const noexcept
{
    double ms = 0.0;
    if (extra.motion.motionOn)
        ms += tovra::fx::MotionStage::longestDelaySeconds * 1000.0;
    if (params.relayOn)
        ms += orlam::fx::DelayDsp::longestGapMs (params);
    if (params.spaceOn)
        ms += orlam::fx::SpaceVerb::longestGapMs (params);
    return (int) std::ceil (ms * 0.001 * sampleRate);
}

// Leaves the audio state alone until the next block. Two hits before one block act as a single hit
// with the later pitch, though they count as two: hitCount stops at 2, meaning "not the first
// since reset".
void FxChain::noteHit (float pitchHz)
{
    hitPitchHz = pitchHz;
    samplesSinceHit = 0;
    hitCount = hitCount == 0 ? 1 : 2;
    hitPending = true;
}

// Unity everywhere is also the condition on which applyVaryTone skips its work.
void FxChain::resetVaryTone() noexcept
{
    toneStateLeft = toneStateRight = 0.0f;
    lowGain = highGain = lowTarget = highTarget = 1.0f;
    driftGain = level = driftStep = 1.0f;
    varyToneActive = false;
}

float FxChain::nextRandom() noexcept
{
    return randomState.next (0.99999988f);
}

FxChain::VaryToneState FxChain::getVaryToneState() const noexcept
{
    return { lowGain, highGain, lowTarget, highTarget, driftGain, level, driftStep, varyToneActive };
}

size_t FxChain::memoryBytes() const noexcept
{
    size_t bytes = (scratchLeft.capacity() + scratchRight.capacity()) * sizeof (float);
    for (const auto& voice : motionVoices)
        bytes += voice.stage.memoryBytes();
    return bytes;
}

void FxChain::runStrip (juce::AudioBuffer<float>& buffer, const orlam::fx::MiniStripParams& params,
                        orlam::fx::Stage from, orlam::fx::Stage to)
{
    strip.processStages (buffer, params, from, to);
    ++stripCallsLastBlock;
}

// `active` means the stage has rendered since its last reset, so only such a voice needs clearing.
// This also wipes a tail that is being cut.
void FxChain::startCurrentVoice()
{
    auto& voice = motionVoices[currentVoice];
    if (voice.active)
        voice.stage.reset();
    voice.position = 0;
    voice.pitchHz = hitPitchHz;
    voice.active = voice.ringing = false;
    voice.silentSamples = 0;
}

// Must run before the stages of the block, because gritWasOn, motionWasOn and trailingSilence
// still have to describe the previous block here.
void FxChain::takeHit (const FxExtraParams& extra)
{
    const auto& motion = extra.motion;

    // A hit after silence at the Grit stage starts from a clean filter, fold and hold state.
    if (extra.grit.gritOn && gritWasOn && trailingSilence >= 64)
        grit.clearState();

    if (motion.motionOn && motionWasOn)
    {
        auto& playing = motionVoices[currentVoice];
        if (playing.active)
        {
            playing.ringing = true;
            playing.silentSamples = 0;

            // The first other voice that is free; when both others ring, the older tail is cut.
            int chosen = -1;
            for (int k = 0; k < numMotionVoices && chosen < 0; ++k)
                if (k != currentVoice && ! motionVoices[k].ringing)
                    chosen = k;
            // The larger position belongs to the older hit: of tails at 9000 and 4000 samples, the
            // one at 9000 is given up.
            if (chosen < 0)
                for (int k = 0; k < numMotionVoices; ++k)
                    if (k != currentVoice && (chosen < 0 || motionVoices[k].position > motionVoices[chosen].position))
                        chosen = k;
            currentVoice = chosen;
        }
        startCurrentVoice();
    }

    if (extra.varyTone > 0.0f)
    {
        // The first hit after a reset is never varied; every later hit draws a new tilt and drift.
        float tiltTerm = 0.0f, driftTerm = 0.0f;
        if (hitCount == 2)
        {
            tiltTerm = 2.0f * nextRandom() - 1.0f;
            driftTerm = 2.0f * nextRandom() - 1.0f;
        }
        // With varyTone 1 and both terms 0.5, the tilt is 1.5 dB, split into -0.75 dB low and
        // +0.75 dB high, and the drift is 9 dB per second, or 0.0001875 dB per sample at 48000 Hz.
        const float tiltDb = tiltTerm * 3.0f * extra.varyTone;
        const float driftDbPerSecond = driftTerm * 18.0f * extra.varyTone;
        lowTarget = decibelsToGain (-0.5f * tiltDb);
        highTarget = decibelsToGain (0.5f * tiltDb);
        driftGain = 1.0f;
        driftStep = decibelsToGain ((float) (driftDbPerSecond / sampleRate));
    }
}

void FxChain::process (juce::AudioBuffer<float>& buffer, const orlam::fx::MiniStripParams& params,
                       const FxExtraParams& extra)
{
    using orlam::fx::Stage;
    const int n = buffer.getNumSamples();
    const auto& gritParams = extra.grit;
    const auto& motion = extra.motion;
    stripCallsLastBlock = 0;

    const bool extrasPath = buffer.getNumChannels() >= 2
                         && (extra.spaceLowCutHz > 0.0f || gritParams.gritOn || motion.motionOn || extra.varyTone > 0.0f);

    if (! extrasPath)
    {
        // Forgetting the switch states makes Grit and Motion start afresh when they return.
        // samplesSinceHit still advances below, so Motion can find its place in the sounding hit.
        hitPending = motionWasOn = gritWasOn = false;
        if (varyToneActive)
            resetVaryTone();
        runStrip (buffer, params, Stage::Heat, Stage::Space);
        samplesSinceHit += n;
        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    if (hitPending)
        takeHit (extra);
    hitPending = false;

    // The extras' low cut replaces the strip's own for this block, in a copy: the caller's record stays.
    orlam::fx::MiniStripParams lowCutParams;
    const orlam::fx::MiniStripParams* stripParams = &params;
    if (extra.spaceLowCutHz > 0.0f)
    {
        lowCutParams = params;
        lowCutParams.spaceLowCutHz = extra.spaceLowCutHz;
        stripParams = &lowCutParams;
    }

    if (extra.varyTone > 0.0f)
    {
        varyToneActive = true;
        applyVaryTone (left, right, n);
    }
    else if (varyToneActive)
    {
        resetVaryTone();
    }

    runStrip (buffer, *stripParams, Stage::Heat, Stage::Heat);

    if (! gritParams.gritOn)
    {
        gritWasOn = false;
    }
    else
    {
        if (! gritWasOn)
        {
            grit.clearState();
            gritWasOn = true;
        }
        const int before = trailingQuietRun (left, right, n, trailingSilence);
        grit.processBlock (left, right, n, gritParams);
        const int after = trailingQuietRun (left, right, n, trailingSilence);
        // Silence counts only when both input and output are quiet. If the input has been quiet
        // for 500 samples but Grit's output for 20, the result is 20 and the next hit keeps Grit's
        // state.
        trailingSilence = std::min (before, after);
    }

    runStrip (buffer, *stripParams, Stage::Sculpt, Stage::Press);

    if (! motion.motionOn)
    {
        motionWasOn = false;
    }
    else
    {
        if (! motionWasOn)
        {
            // Motion just switched on: start the current voice locked to the hit already sounding.
            for (auto& voice : motionVoices)
            {
                if (voice.active)
                    voice.stage.reset();
                voice.active = voice.ringing = false;
            }
            motionWasOn = true;
            startCurrentVoice();
            // Must follow startCurrentVoice, which zeroes the position. Switched on 4800 samples
            // after the hit, the modulation begins where it would have been had Motion run from
            // the start.
            motionVoices[currentVoice].position = samplesSinceHit;
        }

        // A copy, since renderVoice writes the pitch and phase into it.
        auto voiceParams = motion;
        auto& playing = motionVoices[currentVoice];
        renderVoice (playing, left, right, n, voiceParams);
        playing.active = true;

        // Tails are added after the current voice has rendered in place; earlier, they would be
        // fed through its stage as well.
        for (auto& voice : motionVoices)
            if (voice.ringing)
                ringOut (voice, left, right, n, motion);
    }

    runStrip (buffer, *stripParams, Stage::Relay, Stage::Space);
    // Advanced last, because the Motion start above needs the distance from the hit to the start
    // of this block.
    samplesSinceHit += n;
}

void FxChain::applyVaryTone (float* left, float* right, int n) noexcept
{
    // At unity the two bands add back to the input, so nothing is lost by skipping. Clearing the
    // filter memory keeps old signal out of the next shaped block.
    if (lowGain == 1.0f && highGain == 1.0f && lowTarget == 1.0f && highTarget == 1.0f && level == 1.0f
        && driftStep == 1.0f)
    {
        toneStateLeft = toneStateRight = 0.0f;
        return;
    }

    const float c = toneSmoothCoef;
    const float split = toneSplitCoef;
    for (int i = 0; i < n; ++i)
    {
        lowGain += c * (lowTarget - lowGain);
        highGain += c * (highTarget - highGain);
        // Holds the drift between -9 dB and +3 dB. At 18 dB per second the upper bound is reached
        // after about 0.17 s, the lower after 0.5 s.
        driftGain = std::min (1.4125376f, std::max (0.35481337f, driftGain * driftStep));
        // Smoothed because takeHit sets driftGain back to 1 at once, which would otherwise be
        // heard as a step.
        level += c * (driftGain - level);

        // A 1200 Hz one-pole split: the low part takes lowGain, the rest highGain, both the drifting level.
        auto shape = [&] (float x, float& z)
        {
            const float v = (x - z) * split;
            const float lp = z + v;
            z = lp + v;
            return (lp * lowGain + (x - lp) * highGain) * level;
        };
        left[i] = shape (left[i], toneStateLeft);
        right[i] = shape (right[i], toneStateRight);
    }
}

void FxChain::renderVoice (MotionVoice& voice, float* left, float* right, int numSamples,
                           tovra::fx::MotionParams& motion)
{
    // Chunks end where the voice's position reaches a multiple of 32, so the phase handed to the stage is
    // always that of an aligned position: the modulation is locked to the hit, whatever the block sizes.
    motion.motionBaseHz = voice.pitchHz;
    int done = 0;
    while (done < numSamples)
    {
        const int intoChunk = (int) (voice.position % motionChunk);
        const int length = std::min (motionChunk - intoChunk, numSamples - done);
        // From position 70, intoChunk is 6, the piece is at most 26 samples long and the phase is
        // taken at 64. The next piece then starts on 96.
        motion.motionPhase = (double) (voice.position - intoChunk) * motion.motionRateHz / sampleRate;

        float* channels[2] = { left + done, right + done };
        juce::AudioBuffer<float> view (channels, 2, length);
        voice.stage.process (view, motion);

        voice.position += length;
        done += length;
    }
}

void FxChain::ringOut (MotionVoice& voice, float* left, float* right, int numSamples,
                       const tovra::fx::MotionParams& motion)
{
    // Without scratch (the chain was never prepared) there is nowhere to render a tail; the pieces would
    // have no length and the loop would never end.
    const int scratchLength = (int) std::min (scratchLeft.size(), scratchRight.size());
    if (numSamples < 1 || scratchLength < 1)
        return;

    auto tailParams = motion;
    int done = 0;
    while (voice.ringing && done < numSamples)
    {
        const int d = std::min (numSamples - done, scratchLength);
        // The scratch still holds the previous output, and the stage processes in place, so it has
        // to be zeroed for the tail to receive silence.
        std::fill_n (scratchLeft.data(), d, 0.0f);
        std::fill_n (scratchRight.data(), d, 0.0f);
        renderVoice (voice, scratchLeft.data(), scratchRight.data(), d, tailParams);

        float peak = 0.0f;
        for (int i = 0; i < d; ++i)
        {
            const float l = scratchLeft[(size_t) i], r = scratchRight[(size_t) i];
            left[done + i] += l;
            right[done + i] += r;
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        }

        // One piece with a peak of 1e-6 or more restarts the count, so a tail with pauses shorter
        // than the 0.16 s hold isn't cut. At 48000 Hz the hold is 7680 samples, or 15 quiet pieces
        // of 512.
        voice.silentSamples = peak < 1e-6f ? voice.silentSamples + d : 0;
        if (voice.silentSamples >= ringOutHold)
            voice.ringing = false;

        done += d;
    }
}
} // namespace koband
