// How long the editor's refresh tick holds the message thread while a synth knob moves, over every factory
// preset and the every-stage-on setting. Each setting is loaded (its sample too) and left to settle; then the
// "tone" knob moves a little on three ticks in a row, 33 ms apart, and ticks go on until every preview shows
// the last move. A setting's figure is the longest of those ticks. Reported: the worst setting and the 95th
// percentile, each in ms and as a ratio of a fixed reference workload timed in the same run (JUCE's
// dsp::Reverb over 6.5 s of stereo audio at 48 kHz), since absolute times on a shared machine move by a third.
// Also the same ratios of processor time (Cpu: the tick's own thread against the reference's, leaving out the
// time others held the core) and the time from the last move until every preview shows it (settle). Run it
// pinned to one core; PLINQ_PRESET_STRIDE=n takes every n-th preset only, for a quick look:
//     taskset -c 3 build/test/bench/PlinqBench --benchmark_filter=PreviewTicks
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "bench/BenchSettings.h"
#include "plugin/PluginEditor.h"
#include "tests/support/TestHome.h"

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Processor time of the calling thread: a tick's own work, without the time others held its core.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

// The yardstick: JUCE's reverb over 6.5 s of decaying noise bursts, stereo, 48 kHz, in 512-frame blocks.
class ReverbReference
{
public:
    ReverbReference()
    {
        constexpr int frames = 312000;
        input.setSize (2, frames);
        work.setSize (2, frames);
        juce::Random rng (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                input.setSample (ch, i, (rng.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) (i % 24000) / 2400.0f));
        reverb.prepare ({ 48000.0, 512, 2 });
    }

    struct Times
    {
        double ms, cpuMs;
    };

    Times time()
    {
        work.makeCopyOf (input, true);
        reverb.reset();
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        for (int pos = 0; pos < work.getNumSamples(); pos += 512)
        {
            const int n = std::min (512, work.getNumSamples() - pos);
            juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 2, (size_t) pos, (size_t) n);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        const Times t { msSince (start), threadCpuMs() - cpuStart };
        benchmark::DoNotOptimize (work.getReadPointer (0)[1000]);
        return t;
    }

private:
    juce::dsp::Reverb reverb;
    juce::AudioBuffer<float> input, work;
};

bool previewsBusy (KobandAudioProcessorEditor& editor)
{
    return editor.wholeHitPreview.rendering() || editor.envelopeA.preview.rendering()
           || editor.envelopeB.preview.rendering();
}

void waitForLoader (KobandAudioProcessor& processor)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    processor.loaderPool.addJob ([done] { done->signal(); });
    done->wait (60000);
}

// Ticks, untimed, until every preview shows the current sound.
void settle (KobandAudioProcessorEditor& editor)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (10)); // past the previews' 8 ms throttle
    editor.timerCallback();
    for (int i = 0; i < 2000 && previewsBusy (editor); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        editor.timerCallback();
    }
    editor.timerCallback();
}

struct Moves
{
    double worstTickMs = 0.0, worstTickCpuMs = 0.0, settleMs = 0.0;
};

// Three moves of the "tone" knob on ticks 33 ms apart, then ticks until the previews show the last move.
Moves moveKnob (KobandAudioProcessor& processor, KobandAudioProcessorEditor& editor)
{
    constexpr auto tick = std::chrono::microseconds (33000);
    auto* tone = processor.apvts.getParameter ("tone");
    const float base = tone->getValue();
    const float step = base < 0.5f ? 0.005f : -0.005f;

    Moves m;
    auto due = Clock::now();
    Clock::time_point lastMove;
    auto timedTick = [&]
    {
        std::this_thread::sleep_until (due);
        due += tick;
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        editor.timerCallback();
        m.worstTickMs = std::max (m.worstTickMs, msSince (start));
        m.worstTickCpuMs = std::max (m.worstTickCpuMs, threadCpuMs() - cpuStart);
    };
    for (int i = 1; i <= 3; ++i)
    {
        std::this_thread::sleep_until (due);
        tone->setValueNotifyingHost (base + step * (float) (i % 2 == 1 ? 1 : 2));
        lastMove = Clock::now();
        timedTick();
    }
    for (int i = 0; i < 200 && previewsBusy (editor); ++i)
        timedTick();
    m.settleMs = msSince (lastMove);
    return m;
}

double percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v[(size_t) std::min ((double) v.size() - 1.0, std::ceil (p * (double) v.size()) - 1.0)];
}
} // namespace

static void PreviewTicksAllPresets (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    auto editor = std::make_unique<KobandAudioProcessorEditor> (processor);
    editor->setSize (1280, 860);
    ReverbReference reference;
    const auto entries = processor.presetManager.entries();

    for (auto _ : state)
    {
        std::vector<double> worst, worstCpu, settles, references, referencesCpu;
        juce::String worstName;
        double everyStageMs = 0.0, worstPresetMs = 0.0;
        auto timeReference = [&]
        {
            const auto t = reference.time();
            references.push_back (t.ms);
            referencesCpu.push_back (t.cpuMs);
        };
        timeReference();

        const int stride = std::max (1, juce::SystemStats::getEnvironmentVariable ("PLINQ_PRESET_STRIDE", "1").getIntValue());
        std::vector<int> settings; // preset indices; the size of the list stands for the every-stage setting
        for (int i = 0; i < (int) entries.size(); i += stride)
            settings.push_back (i);
        settings.push_back ((int) entries.size());
        for (const int i : settings)
        {
            const bool everyStage = i == (int) entries.size();
            if (everyStage)
            {
                for (auto* p : processor.getParameters())
                    p->setValueNotifyingHost (p->getDefaultValue());
                benchsettings::everyStageLongTail (processor);
                processor.publishSample (benchsettings::makeSample(), "/bench/noise.wav", { "noise.wav", {}, false });
            }
            else
            {
                processor.applyPresetSample (processor.presetManager.apply (entries[(size_t) i]));
                waitForLoader (processor);
            }
            settle (*editor);

            const auto m = moveKnob (processor, *editor);
            if (everyStage)
                everyStageMs = m.worstTickMs;
            else
                worstPresetMs = std::max (worstPresetMs, m.worstTickMs);
            if (worst.empty() || m.worstTickMs > *std::max_element (worst.begin(), worst.end()))
                worstName = everyStage ? juce::String ("every stage on") : entries[(size_t) i].name;
            worst.push_back (m.worstTickMs);
            worstCpu.push_back (m.worstTickCpuMs);
            settles.push_back (m.settleMs);

            if (worst.size() % 50 == 0)
                timeReference();
        }
        timeReference();

        const double ref = percentile (references, 0.5), refCpu = percentile (referencesCpu, 0.5);
        const double worstMs = *std::max_element (worst.begin(), worst.end());
        const double p95Ms = percentile (worst, 0.95);
        state.counters["referenceMs"] = ref;
        state.counters["worstTickMs"] = worstMs;
        state.counters["p95TickMs"] = p95Ms;
        state.counters["worstRatio"] = worstMs / ref;
        state.counters["p95Ratio"] = p95Ms / ref;
        state.counters["worstPresetRatio"] = worstPresetMs / ref;
        state.counters["everyStageRatio"] = everyStageMs / ref;
        state.counters["worstCpuRatio"] = *std::max_element (worstCpu.begin(), worstCpu.end()) / refCpu;
        state.counters["p95CpuRatio"] = percentile (worstCpu, 0.95) / refCpu;
        state.counters["settleP95Ms"] = percentile (settles, 0.95);
        state.counters["settleWorstMs"] = *std::max_element (settles.begin(), settles.end());
        state.SetLabel ("worst: " + worstName.toStdString());
    }
}
BENCHMARK (PreviewTicksAllPresets)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
