#include "ui/views/WaveformPreview.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint64_t fnvOffset = 0xCBF29CE484222325ULL;
constexpr uint64_t fnvPrime = 0x100000001B3ULL;

bool isEffectId (const juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        return withId->paramID.startsWith ("fx") || withId->paramID.startsWith ("outClip");
    return false;
}
} // namespace

WaveformPreview::WaveformPreview()
    : minBins ((size_t) numBins, 0.0f),
      maxBins ((size_t) numBins, 0.0f)
{
}

WaveformPreview::~WaveformPreview() = default;

uint64_t WaveformPreview::parameterHash (const juce::AudioProcessor& processor, bool skipEffects)
{
    uint64_t hash = fnvOffset;
    for (auto* parameter : processor.getParameters())
    {
        if (skipEffects && isEffectId (parameter))
            continue;
        // Single precision, rounded half to even (the default rounding mode); a value outside 0..1 (or not a
        // number) is held to the range so the conversion stays defined.
        const float scaled = parameter->getValue() * 100000.0f;
        const float held = scaled >= 0.0f ? std::min (scaled, 100000.0f) : 0.0f;
        const auto r = (uint32_t) std::nearbyint (held);
        hash = (hash ^ r) * fnvPrime;
    }
    return hash;
}

uint64_t WaveformPreview::changeKey (const juce::AudioProcessor& processor, int previewMode, juce::uint32 sampleVersion)
{
    return parameterHash (processor, previewMode != 0) ^ ((uint64_t) sampleVersion * 0x9E3779B97F4A7C15ULL);
}

bool WaveformPreview::refresh (juce::AudioProcessorValueTreeState& apvts,
                               juce::ReferenceCountedObjectPtr<koband::SampleData> newSample, juce::uint32 sampleVersion)
{
    const auto key = changeKey (apvts.processor, mode, sampleVersion);
    if (valid && key == paramKey)
        return false;

    // Too soon after the last render: the key is not stored, so a later call still sees the change.
    const auto now = juce::Time::getMillisecondCounter();
    if (valid && now - lastRenderMs < throttleMs)
        return false;

    paramKey = key;
    lastRenderMs = now;
    sample = std::move (newSample);

    renderer.readRecords (apvts, sample.get(), mode);
    render();
    return true;
}

void WaveformPreview::render()
{
    auto& r = renderer;

    std::fill (minBins.begin(), minBins.end(), 0.0f);
    std::fill (maxBins.begin(), maxBins.end(), 0.0f);
    peak = 0.0f;
    visibleMs = 12.0f;
    r.totalSamples = koband::VoiceRenderer::maxSamples;
    r.samplesPerBin = samplesPerBin;
    r.renderedSamples = 0;
    r.quietSamples = 0;
    r.done = false;
    r.tailSamples = koband::VoiceRenderer::tailSamplesFor (r.stripParams);

    r.startHit();

    {
        juce::ScopedNoDenormals noDenormals;
        while (r.renderedSamples < r.totalSamples)
        {
            const int start = r.renderedSamples;
            const int n = r.renderBlock();

            float blockPeak = 0.0f;
            binBlock (start, n, blockPeak);
            peak = std::max (peak, blockPeak);

            const float threshold = 0.25f * std::clamp (peak * 0.004f, 0.00001f, 0.0015f);
            r.quietSamples = blockPeak <= threshold ? r.quietSamples + n : 0;

            if (r.quietSamples >= r.tailSamples && ! r.sampler.active)
                break;
        }
    }
    r.done = true;

    findVisibleLength();
    valid = true;
    ++generation;
}

void WaveformPreview::binBlock (int start, int n, float& blockPeak)
{
    const float* left = renderer.buffer.getReadPointer (0);
    const float* right = renderer.buffer.getReadPointer (1);
    // samplesPerBin is exactly 3969 / 400: whole-number arithmetic puts every sample in its exact bin. The
    // samples of one bin are taken together, so each bin is read and written once per block.
    int i = 0;
    while (i < n)
    {
        const int bin = std::clamp ((int) ((int64_t) (start + i) * 400 / 3969), 0, numBins - 1);
        const int64_t nextBinStart = ((int64_t) (bin + 1) * 3969 + 399) / 400;
        const int end = bin == numBins - 1 ? n : (int) std::min ((int64_t) n, nextBinStart - start);
        float lo = minBins[(size_t) bin], hi = maxBins[(size_t) bin], peakHere = blockPeak;
        for (; i < end; ++i)
        {
            const float m = (left[i] + right[i]) * 0.5f;
            lo = std::min (lo, m);
            hi = std::max (hi, m);
            peakHere = std::max (peakHere, std::abs (m));
        }
        minBins[(size_t) bin] = lo;
        maxBins[(size_t) bin] = hi;
        blockPeak = peakHere;
    }
}

void WaveformPreview::findVisibleLength()
{
    const float t = std::max (peak * 0.004f, 0.00001f);
    for (int k = numBins - 1; k >= 0; --k)
    {
        if (maxBins[(size_t) k] - minBins[(size_t) k] > t)
        {
            visibleMs = std::max ((float) ((k + 1) * 2700.0 / numBins), 12.0f);
            return;
        }
    }
    visibleMs = 12.0f;
}
