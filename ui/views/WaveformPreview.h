#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/SampleData.h"
#include "ui/views/VoiceRenderer.h"

// What the current sound looks like before it is played: one hit rendered offline with a private engine and
// reduced to a min/max waveform of 12000 bins over 2.7 s. The editor's whole-hit preview draws behind both
// envelope panes; each pane also owns one for its own layer. A preview renders again only when a parameter it
// shows or the layer-B sample changed, and at most once every 8 ms.
//
// A render of a long, heavy sound takes longer than a display frame, so it runs on the preview's own thread:
// the message thread reads the settings and starts it, and a later refresh shows the finished waveform. The
// bins and figures below always hold one whole, finished render; a render under way writes only buffers of
// its own. One render runs at a time: settings that change meanwhile are rendered when it has been shown.
// Everything but the render itself belongs to the message thread.
class WaveformPreview
{
public:
    static constexpr int numBins = 12000;
    static constexpr double msPerBin = 2700.0 / numBins; // 0.225 ms
    static constexpr double samplesPerBin = (double) koband::VoiceRenderer::maxSamples / numBins; // 9.9225
    static constexpr juce::uint32 throttleMs = 8;
    static_assert (koband::VoiceRenderer::maxSamples * 400 == numBins * 3969, "9.9225 samples per bin");

    // Starts the render thread.
    WaveformPreview();
    // Abandons a render under way (within one block) and stops the thread.
    ~WaveformPreview();

    // Shows a render that has finished since the last call; then, when no render is under way, starts one when
    // the key of the parameters the mode shows and the sample version changed and the last render started at
    // least 8 ms ago. Returns true when it showed a new render. Never waits for a render. sample is the
    // processor's current layer-B sample (null for none), taken under its sample lock.
    bool refresh (juce::AudioProcessorValueTreeState& apvts, juce::ReferenceCountedObjectPtr<koband::SampleData> sample,
                  juce::uint32 sampleVersion);

    // True from the start of a render until a refresh shows it.
    bool rendering() const noexcept;

    // Waits at most timeoutMs for the render under way to finish, so that the next refresh shows it; true when
    // a finished render waits to be shown. For tests, pictures and benchmarks that need the finished waveform;
    // the editor never waits.
    bool waitForRender (int timeoutMs = 60000);

    // 64-bit FNV-1a over every parameter's normalised value (x 100000, rounded), in the processor's order;
    // with skipEffects the ids beginning with "fx" or "outClip" are left out.
    static uint64_t parameterHash (const juce::AudioProcessor& processor, bool skipEffects);

    // The change key of a mode: the parameter hash mixed with the sample version.
    static uint64_t changeKey (const juce::AudioProcessor& processor, int mode, juce::uint32 sampleVersion);

    koband::VoiceRenderer renderer;
    std::vector<float> minBins;
    std::vector<float> maxBins;
    float peak = 0.0f;
    float visibleMs = 200.0f;
    juce::ReferenceCountedObjectPtr<koband::SampleData> sample;
    int mode = 0; // 0 whole hit, 1 layer A only, 2 layer B only; set once by the owner
    uint64_t paramKey = 0;
    juce::uint32 lastRenderMs = 0;
    // The millisecond counter the throttle reads: the real one, or a time a test sets to place a refresh at a
    // known distance from the last render.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };
    bool valid = false;
    int generation = 0;

private:
    class RenderThread;
    enum class Stage { idle, queued, finished };

    bool showFinishedRender();
    void render (const juce::Thread& thread); // on the render thread
    void binBlock (int start, int n, float& blockPeak);
    void findVisibleLength();

    // The render under way: between its start and its showing only the render thread touches these and the
    // renderer; the stage hands them over in each direction.
    std::vector<float> nextMinBins, nextMaxBins;
    float nextPeak = 0.0f;
    float nextVisibleMs = 12.0f;
    juce::ReferenceCountedObjectPtr<koband::SampleData> nextSample;
    std::atomic<Stage> stage { Stage::idle };
    juce::WaitableEvent renderFinished;
    std::unique_ptr<RenderThread> thread;

    JUCE_DECLARE_NON_COPYABLE (WaveformPreview)
};
