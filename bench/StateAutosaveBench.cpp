#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"
#include "plugin/StateAutosave.h"
#include "tests/support/TestHome.h"

// The standalone app's autosave on the message thread: the fingerprint its timer takes at every check, and one
// write of the sound into the settings file (the state, its text form, the whole file to a temporary file that
// then replaces the settings, flushed to disk).

static void BM_AutosaveFingerprint (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (koband::autosave::fingerprintOf (processor));
}
BENCHMARK (BM_AutosaveFingerprint)->Unit (benchmark::kMicrosecond);

static void BM_AutosaveWrite (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    juce::PropertiesFile settings (home.folder.getChildFile (".config/Plinq.settings"), koband::autosave::settingsOptions());
    auto* tone = processor.apvts.getParameter ("tone");
    float value = 0.25f;
    for (auto _ : state)
    {
        value = 0.75f - value + 0.25f; // a change every time, so every write rewrites the file
        tone->setValueNotifyingHost (value);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        settings.setValue ("filterState", block.toBase64Encoding());
        benchmark::DoNotOptimize (settings.saveIfNeeded());
    }
}
BENCHMARK (BM_AutosaveWrite)->Unit (benchmark::kMillisecond);
