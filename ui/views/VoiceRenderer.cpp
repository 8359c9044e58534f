#include "ui/views/VoiceRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/ParamReaders.h"
#include "fx/DelayDsp.h"

namespace koband
{
VoiceRenderer::VoiceRenderer()
    : layerB ((size_t) blockSize, 0.0f)
{
    buffer.setSize (2, blockSize);
    synth.prepare (sampleRate, blockSize);
    sampler.prepare (sampleRate);
    fx.prepare (sampleRate, blockSize, 2);
    guard.prepare (sampleRate);
}

VoiceRenderer::~VoiceRenderer() = default;

void VoiceRenderer::readRecords (const juce::AudioProcessorValueTreeState& tree, const SampleData* sample, int mode)
{
    // A plain hit: no key tracking, no Vary, no solo, and the strip's own 120 beats per minute.
    voiceParams = readVoiceParams (tree, 0.0f);
    sampleParams = readSampleParams (tree);
    stripParams = readFxParams (tree);
    extraParams = readFxExtraParams (tree);

    guardParams = {};
    if (auto* on = tree.getRawParameterValue ("outClipOn"))
        guardParams.on = on->load (std::memory_order_relaxed) > 0.5f;
    if (auto* m = tree.getRawParameterValue ("outClipMode"))
        guardParams.mode = (int) m->load (std::memory_order_relaxed);

    if (mode != 0)
    {
        stripParams = {};
        extraParams = {};
        guardParams = {};
    }

    samplePtr = sample;
    renderMode = mode;
    velocity = 1.0f;
}

int VoiceRenderer::tailSamplesFor (const orlam::fx::MiniStripParams& strip)
{
    constexpr int quietTail = 13230; // 300 ms
    if (! strip.relayOn)
        return quietTail;

    double relayMs = strip.relayTimeMs;
    if (strip.relaySync && strip.bpm > 0.0)
        relayMs = orlam::fx::relayDivisionBeats[std::clamp (strip.relayDivision, 0, 17)] * 60000.0 / strip.bpm;

    return (int) (std::max (2.5 * relayMs, 300.0) * 0.001 * sampleRate);
}

void VoiceRenderer::startHit()
{
    // The voice's reset leaves exactly the state prepare does, without measuring the rate's tables again.
    synth.reset();
    sampler.prepare (sampleRate);
    // The layer modes play their layer without effects or guard, so only the whole hit needs the chain: its
    // reset clears every delay line, a large part of a short render.
    if (renderMode == 0)
    {
        fx.reset();
        // A settled hit: the chain's glides start at this render's settings, so a render never depends on the
        // one before it.
        fx.settle (stripParams);
        guard.gain = 1.0f;
    }

    synth.setParams (voiceParams);
    synth.noteOn (velocity);
    if (renderMode == 0)
        fx.noteHit (205.3f * std::pow (2.0f, (voiceParams.tuneSt + voiceParams.pitchSt) / 12.0f));

    const SampleData* wanted = renderMode == 1 ? nullptr : samplePtr;
    if (sampler.sample != wanted)
    {
        sampler.sample = wanted;
        sampler.active = false;
    }
    sampler.setParams (sampleParams);
    sampler.noteOn (velocity);
}

int VoiceRenderer::renderBlock()
{
    const int n = std::min (totalSamples - renderedSamples, blockSize);
    if (n <= 0)
        return 0;

    buffer.setSize (2, n, false, false, true);
    buffer.clear();

    const bool layerBActive = renderMode != 1 && sampler.active;
    if (layerBActive)
        sampler.render (layerB.data(), n);

    if (renderMode == 2)
    {
        if (layerBActive)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.addFrom (ch, 0, layerB.data(), n);
    }
    else
    {
        synth.process (buffer, renderMode == 0 && layerBActive ? layerB.data() : nullptr);
    }

    if (renderMode == 0)
    {
        fx.process (buffer, stripParams, extraParams);
        guard.process (buffer, guardParams);
    }

    renderedSamples += n;
    return n;
}
} // namespace koband
