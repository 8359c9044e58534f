#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"
#include "plugin/StateAutosave.h"
#include "tests/support/TestHome.h"

// The standalone app's autosave on the message thread: the fingerprint its timer takes at every check, and what
// a write costs there. Both write benchmarks run in wall time, since a flush to disk keeps its thread waiting
// without using the processor: BM_AutosaveWrite is the whole write done where it is asked for (the state, its
// text form, the whole file to a temporary file flushed to disk that then replaces the settings), as JUCE's
// settings file does it; BM_AutosaveHandOver is the message thread's part when the writer's thread writes the
// file (the state and the file's bytes, handed over), the write itself left out of the timing.

static void BM_AutosaveFingerprint (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (koband::autosave::fingerprintOf (processor));
}
BENCHMARK (BM_AutosaveFingerprint)->Unit (benchmark::kMicrosecond);

namespace
{
// A change every time, so that every write has something new to write.
void turnAKnob (KobandAudioProcessor& processor, float& value)
{
    value = 0.75f - value + 0.25f;
    processor.apvts.getParameter ("tone")->setValueNotifyingHost (value);
}

void putTheSound (KobandAudioProcessor& processor, juce::PropertySet& settings)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    settings.setValue ("filterState", block.toBase64Encoding());
}
} // namespace

static void BM_AutosaveWrite (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    auto options = koband::autosave::settingsOptions();
    options.doNotSave = false;
    juce::PropertiesFile settings (home.folder.getChildFile (".config/Plinq.settings"), options);
    float value = 0.25f;
    for (auto _ : state)
    {
        turnAKnob (processor, value);
        putTheSound (processor, settings);
        benchmark::DoNotOptimize (settings.saveIfNeeded());
    }
}
BENCHMARK (BM_AutosaveWrite)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_AutosaveHandOver (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    const auto file = home.folder.getChildFile (".config/Plinq.settings");
    juce::PropertiesFile settings (file, koband::autosave::settingsOptions());
    koband::autosave::Writer writer (file);
    float value = 0.25f;
    for (auto _ : state)
    {
        turnAKnob (processor, value);
        putTheSound (processor, settings);
        writer.post (koband::autosave::settingsBytes (settings));

        // The write ends before the next change, as it does between the autosave's checks.
        state.PauseTiming();
        while (! writer.takeOutcome().has_value())
            juce::Thread::sleep (1);
        state.ResumeTiming();
    }
}
BENCHMARK (BM_AutosaveHandOver)->Unit (benchmark::kMillisecond)->UseRealTime();
