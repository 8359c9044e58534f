#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "tests/support/TestHome.h"
#include "ui/editor/Dice.h"
#include "ui/editor/HeaderRules.h"
#include "ui/editor/PresetCommands.h"
#include "ui/editor/PresetListCache.h"

// The editor's commands on the message thread: a Dice roll, a previous/next step, and the header's part of a
// refresh tick with 200 user presets in the folder (the listing is what used to cost). Sample loads run on the
// loader's thread and are not timed.

namespace
{
// A processor in a test home whose presets folder holds `count` user presets.
struct WithUserPresets
{
    explicit WithUserPresets (int count)
    {
        auto& presets = processor.presetManager;
        presets.presetsFolder.createDirectory();
        for (int i = 0; i < count; ++i)
            presets.writeState (presets.presetsFolder.getChildFile ("User " + juce::String (i) + ".xml"),
                                "User " + juce::String (i), {});
    }

    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
};
} // namespace

static void BM_DiceRoll (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    juce::Random random (42);
    const auto& list = koband::presets::factory();
    for (auto _ : state)
        benchmark::DoNotOptimize (koband::editor::dice::roll (processor, random, (int) state.range (0), list));
}
BENCHMARK (BM_DiceRoll)->Arg (1)->Arg (3)->Arg (4)->Arg (7)->Unit (benchmark::kMicrosecond);

static void BM_PresetStep (benchmark::State& state)
{
    WithUserPresets setup (200);
    auto& processor = setup.processor;
    int direction = 1;
    for (auto _ : state)
    {
        koband::editor::presetCommands::stepPreset (processor, direction);
        direction = -direction;
    }
}
BENCHMARK (BM_PresetStep)->Unit (benchmark::kMicrosecond);

// What refreshHeader does on a tick where nothing changed: the preset list (cached), the category lookup and
// the modified mark.
static void BM_HeaderRefreshUnchanged (benchmark::State& state)
{
    WithUserPresets setup (200);
    auto& processor = setup.processor;
    auto& presets = processor.presetManager;
    koband::editor::PresetListCache cache (presets);
    cache.refresh();
    for (auto _ : state)
    {
        cache.refresh();
        const auto name = presets.currentName();
        auto category = koband::editor::presetCategory (name, cache.firstNamed (name));
        auto modified = koband::editor::isPresetModified (processor.getParameters(), presets.baseline);
        benchmark::DoNotOptimize (category);
        benchmark::DoNotOptimize (modified);
    }
}
BENCHMARK (BM_HeaderRefreshUnchanged)->Unit (benchmark::kMicrosecond);

// The same with the folder listed on every tick, as without the cache.
static void BM_HeaderRefreshListingEveryTick (benchmark::State& state)
{
    WithUserPresets setup (200);
    for (auto _ : state)
    {
        const auto entries = setup.processor.presetManager.entries();
        benchmark::DoNotOptimize (entries.data());
    }
}
BENCHMARK (BM_HeaderRefreshListingEveryTick)->Unit (benchmark::kMicrosecond);

// Flushing the parameter tree, which the editor does before undo, redo and every roll.
static void BM_FlushParameterTree (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    for (auto _ : state)
        processor.flushParameterTree();
}
BENCHMARK (BM_FlushParameterTree)->Unit (benchmark::kMicrosecond);
