#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "tests/support/TestHome.h"

// Preset operations run on the message thread, but the editor calls some of them on every 33 ms tick
// (entries()) and the user steps through presets quickly. "x_realtime" compares one operation with the
// length of a 512-frame block at 48 kHz (10.67 ms): above 1 means it takes less than one block.

namespace
{
constexpr double blockSeconds = 512.0 / 48000.0;

void setCounters (benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSeconds,
                                                       benchmark::Counter::kIsRate);
}

PresetManager::Entry factoryEntry (const PresetManager& presets, const juce::String& name)
{
    for (const auto& e : presets.entries())
        if (e.name == name)
            return e;
    return {};
}
} // namespace

static void BM_FactoryListParse (benchmark::State& state)
{
    const auto text = koband::presets::embeddedFactoryText();
    for (auto _ : state)
    {
        auto list = koband::presets::parseFactoryList (text);
        benchmark::DoNotOptimize (list.data());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    setCounters (state);
}
BENCHMARK (BM_FactoryListParse)->Unit (benchmark::kMillisecond);

// Applying factory presets in turn: reset, values, name, baseline and the undo step.
static void BM_PresetApply (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    auto& presets = processor.presetManager;
    const PresetManager::Entry cycle[] = { factoryEntry (presets, "Core Hat"), factoryEntry (presets, "Bright Spring"),
                                           factoryEntry (presets, "Bright Closed Hat 01"),
                                           factoryEntry (presets, "Punchy Trap Hat") };
    size_t i = 0;
    for (auto _ : state)
    {
        auto result = presets.apply (cycle[i++ % 4]);
        benchmark::DoNotOptimize (result);
    }
    setCounters (state);
}
BENCHMARK (BM_PresetApply)->Unit (benchmark::kMicrosecond);

// A user preset file: parse, apply, name and undo step.
static void BM_UserPresetLoad (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    auto& presets = processor.presetManager;
    presets.apply (factoryEntry (presets, "Core Hat"));
    presets.saveUserPreset ("Bench", {});
    const auto file = presets.userPresetFile ("Bench");

    for (auto _ : state)
    {
        auto result = presets.loadUserFile (file, "Bench");
        benchmark::DoNotOptimize (result);
    }
    setCounters (state);
}
BENCHMARK (BM_UserPresetLoad)->Unit (benchmark::kMicrosecond);

// The list the header refresh reads on every tick: 612 factory entries and the presets folder.
static void BM_PresetEntries (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    auto& presets = processor.presetManager;
    for (int i = 0; i < 20; ++i)
        presets.saveUserPreset ("User " + juce::String (i), {});

    for (auto _ : state)
    {
        auto list = presets.entries();
        benchmark::DoNotOptimize (list.data());
    }
    setCounters (state);
}
BENCHMARK (BM_PresetEntries)->Unit (benchmark::kMicrosecond);
