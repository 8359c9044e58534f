#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <atomic>
#include <optional>

#include "engine/HatDsp.h"
#include "engine/LevelMeter.h"
#include "dsp/LinearRamp.h"
#include "engine/DecodeChild.h"
#include "engine/SampleData.h"
#include "engine/SampleVoice.h"
#include "fx/FxChain.h"
#include "fx/OutputGuard.h"
#include "presets/PresetManager.h"

// The engine facade: owns the parameter tree with its undo manager, the preset manager, both voice layers,
// the effect chain, the output guard, the meters, the layer-B sample hand-over and the sample loader pool.
class KobandAudioProcessor : public juce::AudioProcessor,
                             private juce::AudioProcessorValueTreeState::Listener
{
public:
    // What the editor's sample slot shows.
    struct SampleStatus
    {
        juce::String name;
        juce::String message;
        bool isError = false;
    };

    KobandAudioProcessor();
    ~KobandAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Layer B as the editor knows it: the sample's path and what the sample slot shows.
    struct SampleState
    {
        juce::String path;
        SampleStatus status;
    };

    // One sample request (a load or a clear) and what became of it, written by whoever settles it and read and
    // written only under publishLock.
    struct SampleRequest
    {
        enum class Outcome
        {
            pending,
            published,  // it took effect: `published` is what it put in place
            refused,    // the file could not be read; the previous sample stayed
            superseded  // a later request came first; nothing was published
        };

        juce::File file;
        int generation = 0;
        SampleState replaced;  // once published: what was current until then
        SampleState published; // once published: what it put in place
        Outcome outcome = Outcome::pending;
    };

    // Sample requests (message thread) and publication (message or loader thread). Each request is returned
    // for a caller that wants to know what became of it; a clear is settled at once.
    std::shared_ptr<SampleRequest> requestSampleLoad (const juce::File& file, bool clearOnFailure);
    std::shared_ptr<SampleRequest> clearSample (const juce::String& message);
    void publishSample (koband::SampleData::Ptr sample, const juce::String& path, const SampleStatus& status);
    // Null when the result holds no value (nothing is asked for).
    std::shared_ptr<SampleRequest> applyPresetSample (const std::optional<juce::File>& file);
    // Supersedes every queued or running load without changing the sample: none of them publishes.
    void abandonSampleLoads();
    SampleState sampleState() const;

    // Writes pending parameter changes into the tree now rather than on the tree's timer, so that they land
    // in the undo transaction that is open at this moment.
    void flushParameterTree();

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;

    HatDsp hatDsp;
    HatDsp::Params voiceParams;
    koband::FxChain fxChain;
    orlam::fx::MiniStripParams fxParams;
    koband::FxExtraParams fxExtraParams;
    koband::OutputGuard outputGuard;
    koband::OutputGuardParams guardParams;

    std::atomic<double> bpmOverride { 0.0 };
    std::atomic<double> hostBpm { 120.0 };
    float notePitchOffset = 0.0f;
    uint64_t varyRandom = 0x5EEDC0DEULL;
    koband::LinearRamp varyGain;

    std::atomic<bool> triggerPending { false };
    float triggerVelocity = 1.0f;
    int triggerSolo = 0;
    std::atomic<int> soloMode { 0 };
    int noteSolo = 0;
    std::atomic<int> hitCounter { 0 };

    LevelMeter voiceMeter;
    LevelMeter outputMeter;

    koband::SampleVoice sampleVoice;
    koband::SampleParams sampleParams;
    std::vector<float> layerBScratch;

    koband::SampleData::Ptr audioSample;
    juce::SpinLock sampleSwapLock;
    koband::SampleData::Ptr pendingSample;
    bool pendingSampleReady = false;

    juce::CriticalSection sampleMutex;
    juce::ReferenceCountedArray<koband::SampleData> sampleKeepAlive;
    koband::SampleData::Ptr currentSample;
    juce::String samplePath;
    SampleStatus sampleStatus;
    std::atomic<uint32_t> sampleVersion { 0 };
    std::atomic<int> loadGeneration { 0 };
    // Makes each publication one step with respect to clears and newer requests: a decode job checks its
    // generation and publishes under it. Never taken by the audio thread, and never taken while sampleMutex is
    // held (publishers take it first, then sampleMutex and sampleSwapLock in turn).
    juce::CriticalSection publishLock;
    // Clears that have asked for publishLock and not yet got it: lets a test see a clear held behind a
    // publication under way.
    std::atomic<int> clearsWaiting { 0 };

    // The user's last own sample request (a file picked or dropped) until the editor has made it an undo step
    // or found that it never took effect. Message thread only.
    std::shared_ptr<SampleRequest> userSampleRequest;

    // Why the standalone app could not keep the sound on disk at its last try, for the editor's status line;
    // empty while it can. Message thread only.
    juce::String autosaveProblem;

    // How sample files from outside are decoded (limits of the decode child); copied into each request.
    koband::decodeChild::Options decodeOptions;

    juce::ThreadPool loaderPool { 1 };

    // Whether the effect chain is resting after its tails died away (see below); audio thread, for tests.
    bool isChainResting() const noexcept { return chainResting; }

    // Whether anything of the hits played so far can still be heard: a hit waits to start, a layer still plays,
    // or the effect chain has not been quiet for longer than a hit can take to come back out of its delay lines.
    // Read on the thread that runs processBlock (the offline render runs both on one).
    bool canStillSound() const noexcept;

private:
    // Set whenever a parameter's value moves (on the thread that moves it); the audio thread reads the
    // parameters into its records only then, or when the editor's solo changes.
    void parameterChanged (const juce::String&, float) override;
    std::atomic<bool> parametersMoved { true };
    int readSoloMode = 0;
    double readBpm = 120.0;

    // The effect chain rests once its input has been silent and its output below -120 dBFS for two seconds, or
    // for longer than the longest quiet gap of its delay lines when that is longer (a slow echo): every stage's
    // tail has died away and running it would only turn zeros into zeros. It wakes on the first stretch with
    // sound in it and on any parameter or tempo change, so its smoothers settle while nothing plays and a later
    // hit meets the chain as it would have been.
    int chainQuietSamples = 0;
    int chainRestAfterSamples = 96000;
    int chainQuietMargin = 2400; // added to the delay lines' quiet gap: 50 ms
    int chainQuietHold() const noexcept { return fxChain.quietGapSamples (fxParams, fxExtraParams) + chainQuietMargin; }
    bool chainResting = false;
    double chainRestBpm = 0.0;
    void wakeChain() { chainResting = false; chainQuietSamples = 0; }

    void startNote (float velocity, int note, int solo);
    void renderSegment (juce::AudioBuffer<float>& stretch);
    void renderStretch (juce::AudioBuffer<float>& buffer, int start, int length);
    void readVoiceAndSampleParams();
    void applySampleParamsToVoice (const koband::SampleParams& p);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KobandAudioProcessor)
};
