#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdint>
#include <vector>

#include "engine/SampleData.h"
#include "ui/views/VoiceRenderer.h"

// What the current sound looks like before it is played: one hit rendered offline with a private engine and
// reduced to a min/max waveform of 12000 bins over 2.7 s. The editor's whole-hit preview draws behind both
// envelope panes; each pane also owns one for its own layer. A preview renders again only when a parameter it
// shows or the layer-B sample changed, and at most once every 8 ms. Message thread only.
class WaveformPreview
{
public:
    static constexpr int numBins = 12000;
    static constexpr double msPerBin = 2700.0 / numBins; // 0.225 ms
    static constexpr double samplesPerBin = (double) koband::VoiceRenderer::maxSamples / numBins; // 9.9225
    static constexpr juce::uint32 throttleMs = 8;
    static_assert (koband::VoiceRenderer::maxSamples * 400 == numBins * 3969, "9.9225 samples per bin");

    WaveformPreview();
    ~WaveformPreview();

    // Renders again when the key of the parameters the mode shows and the sample version changed and the
    // last render is at least 8 ms old; returns true when it made a new render. sample is the processor's
    // current layer-B sample (null for none), taken under its sample lock.
    bool refresh (juce::AudioProcessorValueTreeState& apvts, juce::ReferenceCountedObjectPtr<koband::SampleData> sample,
                  juce::uint32 sampleVersion);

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
    bool valid = false;
    int generation = 0;

private:
    void render();
    void binBlock (int start, int n, float& blockPeak);
    void findVisibleLength();

    JUCE_DECLARE_NON_COPYABLE (WaveformPreview)
};
