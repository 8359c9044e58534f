#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

#include "engine/HatDsp.h"
#include "engine/SampleData.h"
#include "engine/SampleParams.h"
#include "engine/SampleVoice.h"
#include "fx/FxChain.h"
#include "fx/OutputGuard.h"

namespace koband
{
// A private, offline copy of the sound engine that renders one preview hit on the message thread: both voices,
// the effect chain and the output guard, with their scratch buffers, all sized at construction. Rendering
// allocates nothing. The previews of the editor own one each; it shares only the immutable sample data with
// the audio thread's engine.
//
// Use: readRecords, startHit, then renderBlock until it returns 0 or the caller has heard enough.
class VoiceRenderer
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;
    static constexpr int maxSamples = 119070; // 2.7 s

    // Builds and prepares every part for 44100 Hz and 512-sample stereo blocks.
    VoiceRenderer();
    ~VoiceRenderer();

    // Fills the records of the next render from the tree. Modes: 0 the whole hit; 1 layer A alone and 2
    // layer B alone, both without effects and guard. sample is not owned; the caller keeps it alive.
    void readRecords (const juce::AudioProcessorValueTreeState& tree, const SampleData* sample, int mode);

    // How long the output must stay quiet before a render may stop: 300 ms, or 2.5 echo times with Relay on.
    static int tailSamplesFor (const orlam::fx::MiniStripParams& strip);

    // Returns the engine to its prepared state and starts a plain hit from the records.
    void startHit();

    // Renders the next block into buffer: min(totalSamples - renderedSamples, 512) samples of the mode's
    // layers; the whole hit goes through the effect chain and the guard, a layer alone through neither.
    // Advances renderedSamples and returns the number of samples rendered.
    int renderBlock();

    HatDsp synth;
    SampleVoice sampler;
    std::vector<float> layerB;
    FxChain fx;
    OutputGuard guard;
    juce::AudioBuffer<float> buffer;

    HatDsp::Params voiceParams;
    orlam::fx::MiniStripParams stripParams;
    FxExtraParams extraParams;
    OutputGuardParams guardParams;
    const SampleData* samplePtr = nullptr;
    SampleParams sampleParams;

    int renderMode = 0;
    float velocity = 1.0f;

    int totalSamples = 0;
    int renderedSamples = 0;
    int quietSamples = 0;
    int tailSamples = 0;
    double samplesPerBin = 1.0;
    bool done = true;

    JUCE_DECLARE_NON_COPYABLE (VoiceRenderer)
};
} // namespace koband
