#include "ui/views/WaveformPreview.h"

#include <algorithm>
#include <cmath>

#if JUCE_LINUX
 #include <sched.h>
 #include <unistd.h>
#endif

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

// Renders whatever the preview queues, one render at a time, and sleeps in between.
class WaveformPreview::RenderThread : public juce::Thread
{
public:
    explicit RenderThread (WaveformPreview& p)
        : juce::Thread ("Preview"), preview (p)
    {
    }

    void run() override
    {
#if JUCE_LINUX
        // Below the message thread where the two share a core: a batch thread never takes the core from the
        // message thread when it is woken (as it is in the middle of a tick), and at a nice value of 10 it gets
        // a tenth of a core the message thread wants. Still an ordinary thread, so a busy machine slows a render
        // but never starves it. (On Linux both belong to the calling thread.)
        sched_param param {};
        sched_setscheduler (0, SCHED_BATCH, &param);
        [[maybe_unused]] const int niceness = nice (10);
#endif
        while (! threadShouldExit())
        {
            if (preview.stage.load (std::memory_order_acquire) != Stage::queued)
            {
                wait (-1);
                continue;
            }
            preview.render (*this);
            preview.stage.store (Stage::finished, std::memory_order_release);
            preview.renderFinished.signal();
        }
    }

private:
    WaveformPreview& preview;
};

WaveformPreview::WaveformPreview()
    : minBins ((size_t) numBins, 0.0f),
      maxBins ((size_t) numBins, 0.0f),
      nextMinBins ((size_t) numBins, 0.0f),
      nextMaxBins ((size_t) numBins, 0.0f),
      thread (std::make_unique<RenderThread> (*this))
{
    thread->startThread();
}

WaveformPreview::~WaveformPreview()
{
    thread->stopThread (-1);
}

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
    const bool shown = showFinishedRender();
    // One render at a time: a change made meanwhile is seen once the render under way has been shown, as the
    // key below is not stored until a render starts.
    if (stage.load (std::memory_order_acquire) != Stage::idle)
        return shown;

    // Past this point every render started has been shown, so valid tells whether one ever started.
    const auto key = changeKey (apvts.processor, mode, sampleVersion);
    if (valid && key == paramKey)
        return shown;

    // Too soon after the last render: the key is not stored, so a later call still sees the change.
    const auto now = clock();
    if (valid && now - lastRenderMs < throttleMs)
        return shown;

    paramKey = key;
    lastRenderMs = now;
    nextSample = std::move (newSample);
    renderer.readRecords (apvts, nextSample.get(), mode);

    renderFinished.reset();
    stage.store (Stage::queued, std::memory_order_release);
    thread->notify();
    return shown;
}

bool WaveformPreview::rendering() const noexcept
{
    return stage.load (std::memory_order_acquire) != Stage::idle;
}

bool WaveformPreview::waitForRender (int timeoutMs)
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (stage.load (std::memory_order_acquire) == Stage::queued)
    {
        const double left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            break;
        renderFinished.wait ((int) std::ceil (left));
    }
    return stage.load (std::memory_order_acquire) == Stage::finished;
}

bool WaveformPreview::showFinishedRender()
{
    if (stage.load (std::memory_order_acquire) != Stage::finished)
        return false;

    std::swap (minBins, nextMinBins);
    std::swap (maxBins, nextMaxBins);
    peak = nextPeak;
    visibleMs = nextVisibleMs;
    // The previous render's sample is released here (a moved-from pointer would hold it: JUCE's move swaps).
    sample = nextSample;
    nextSample = nullptr;
    stage.store (Stage::idle, std::memory_order_release);

    valid = true;
    ++generation;
    return true;
}

void WaveformPreview::render (const juce::Thread& renderThread)
{
    auto& r = renderer;

    std::fill (nextMinBins.begin(), nextMinBins.end(), 0.0f);
    std::fill (nextMaxBins.begin(), nextMaxBins.end(), 0.0f);
    nextPeak = 0.0f;
    nextVisibleMs = 12.0f;
    r.totalSamples = koband::VoiceRenderer::maxSamples;
    r.samplesPerBin = samplesPerBin;
    r.renderedSamples = 0;
    r.quietSamples = 0;
    r.done = false;
    r.tailSamples = koband::VoiceRenderer::tailSamplesFor (r.stripParams);

    r.startHit();

    {
        juce::ScopedNoDenormals noDenormals;
        while (r.renderedSamples < r.totalSamples && ! renderThread.threadShouldExit())
        {
            const int start = r.renderedSamples;
            const int n = r.renderBlock();

            float blockPeak = 0.0f;
            binBlock (start, n, blockPeak);
            nextPeak = std::max (nextPeak, blockPeak);

            const float threshold = 0.25f * std::clamp (nextPeak * 0.004f, 0.00001f, 0.0015f);
            r.quietSamples = blockPeak <= threshold ? r.quietSamples + n : 0;

            if (r.quietSamples >= r.tailSamples && ! r.sampler.active)
                break;
        }
    }
    r.done = true;

    findVisibleLength();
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
        float lo = nextMinBins[(size_t) bin], hi = nextMaxBins[(size_t) bin], peakHere = blockPeak;
        for (; i < end; ++i)
        {
            const float m = (left[i] + right[i]) * 0.5f;
            lo = std::min (lo, m);
            hi = std::max (hi, m);
            peakHere = std::max (peakHere, std::abs (m));
        }
        nextMinBins[(size_t) bin] = lo;
        nextMaxBins[(size_t) bin] = hi;
        blockPeak = peakHere;
    }
}

void WaveformPreview::findVisibleLength()
{
    const float t = std::max (nextPeak * 0.004f, 0.00001f);
    for (int k = numBins - 1; k >= 0; --k)
    {
        if (nextMaxBins[(size_t) k] - nextMinBins[(size_t) k] > t)
        {
            nextVisibleMs = std::max ((float) ((k + 1) * 2700.0 / numBins), 12.0f);
            return;
        }
    }
    nextVisibleMs = 12.0f;
}
