// The views that block the message thread: the render to WAV behind the drag-out handle (a whole offline
// processor, the hit and the file write), the preset browser (building its lists, filtering on a
// keystroke, painting the visible rows), and an envelope pane's frame. Times in milliseconds per operation.
#include <benchmark/benchmark.h>
#include <set>

#include "bench/BenchSettings.h"
#include "plugin/PluginProcessor.h"
#include "presets/ContentLibrary.h"
#include "presets/FactoryPresets.h"
#include "tests/engine/SampleTestSupport.h"
#include "tests/support/TestHome.h"
#include "ui/views/EnvelopeView.h"
#include "ui/views/PresetBrowser.h"
#include "ui/views/RenderToWav.h"

namespace
{
void renderRepeatedly (benchmark::State& state, KobandAudioProcessor& live)
{
    juce::int64 bytes = 0;
    for (auto _ : state)
    {
        const auto file = renderHitToWav (live);
        if (! file.existsAsFile())
        {
            state.SkipWithError ("the render wrote no file");
            break;
        }
        bytes = file.getSize();
        state.PauseTiming();
        file.deleteFile();
        state.ResumeTiming();
    }
    state.counters["fileKB"] = (double) bytes / 1024.0;
}

// The first factory preset with Space on, as the user would load it (its sample included).
PresetManager::Entry factoryWithSpace (const PresetManager& presets)
{
    const auto& list = koband::presets::factory();
    for (const auto& e : presets.entries())
        if (e.factory)
            for (const auto& [id, value] : list[(size_t) e.index].values)
                if (id == "fxSpaceOn" && value > 0.5f && list[(size_t) e.index].content.isEmpty())
                    return e;
    return {};
}

// The browser's items as the editor makes them from the preset list.
std::vector<PresetBrowser::Item> browserItems (const PresetManager& presets)
{
    const auto& list = koband::presets::factory();
    std::vector<PresetBrowser::Item> items;
    const auto entries = presets.entries();
    items.reserve (entries.size());
    for (int i = 0; i < (int) entries.size(); ++i)
    {
        const auto& e = entries[(size_t) i];
        bool available = true;
        if (e.factory && e.index >= 0 && e.index < (int) list.size() && list[(size_t) e.index].content.isNotEmpty())
            available = koband::content::has (list[(size_t) e.index].content);
        items.push_back ({ e.name, e.factory ? e.category : juce::String ("Your presets"), i, available });
    }
    return items;
}

struct BrowserBench
{
    BrowserBench()
    {
        for (int i = 0; i < 200; ++i)
            processor.presetManager.saveUserPreset ("User preset " + juce::String (i), {});
        for (const auto& e : processor.presetManager.entries())
            if (favourites.size() < 40 && e.name.hashCode() % 7 == 0)
                favourites.insert (e.name);
    }

    void fill (PresetBrowser& b, std::vector<PresetBrowser::Item> items)
    {
        b.isFavourite = [this] (const juce::String& name) { return favourites.count (name) > 0; };
        b.setBounds (0, 0, 1220, 740);
        b.items = std::move (items);
        b.currentName = "Core Hat";
        b.categories = PresetBrowser::categoryListFor (b.items);
        b.refilter (false);
        b.recountCategories();
    }

    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    std::set<juce::String> favourites;
};
} // namespace

// The default hit: a fresh offline processor, eight warm-up blocks, the hit until it stays quiet, the file.
static void BM_RenderHitToWavDefault (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor live;
    renderRepeatedly (state, live);
}
BENCHMARK (BM_RenderHitToWavDefault)->Unit (benchmark::kMillisecond);

// A factory preset with Space on, its sample loaded: the reverb's tail makes the render longer.
static void BM_RenderHitToWavFactoryWithSpace (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor live;
    const auto entry = factoryWithSpace (live.presetManager);
    live.applyPresetSample (live.presetManager.apply (entry));
    sampletest::waitForLoader (live);
    state.SetLabel (entry.name.toStdString());
    renderRepeatedly (state, live);
}
BENCHMARK (BM_RenderHitToWavFactoryWithSpace)->Unit (benchmark::kMillisecond);

// Opening the browser: 612 factory and 200 user presets made into items, the categories, the rows and the
// counts. The editor's preset list read is measured separately (BM_PresetEntries).
static void BM_BrowserBuildLists (benchmark::State& state)
{
    BrowserBench bench;
    const auto items = browserItems (bench.processor.presetManager);
    for (auto _ : state)
    {
        PresetBrowser browser;
        bench.fill (browser, items);
        benchmark::DoNotOptimize (browser.categoryCounts.data());
    }
    state.counters["items"] = (double) items.size();
}
BENCHMARK (BM_BrowserBuildLists)->Unit (benchmark::kMillisecond);

// The same including the items made from the preset manager's list (the folder of user presets read).
static void BM_BrowserOpenFromPresetList (benchmark::State& state)
{
    BrowserBench bench;
    for (auto _ : state)
    {
        PresetBrowser browser;
        bench.fill (browser, browserItems (bench.processor.presetManager));
        benchmark::DoNotOptimize (browser.categoryCounts.data());
    }
}
BENCHMARK (BM_BrowserOpenFromPresetList)->Unit (benchmark::kMillisecond);

// One keystroke in the search field: all 812 items filtered again.
static void BM_BrowserRefilterKeystroke (benchmark::State& state)
{
    BrowserBench bench;
    PresetBrowser browser;
    bench.fill (browser, browserItems (bench.processor.presetManager));
    const char* typed[] = { "h", "ha", "hat", "hat ", "hat c", "hat cl", "hat clo", "hat clos" };
    size_t i = 0;
    for (auto _ : state)
    {
        browser.search.setText (typed[i++ % 8], false);
        browser.refilter (true);
        benchmark::DoNotOptimize (browser.visible.data());
    }
}
BENCHMARK (BM_BrowserRefilterKeystroke)->Unit (benchmark::kMillisecond);

// Painting the row list's visible area (about 15 of 812 rows), and the whole browser with its children.
static void BM_BrowserPaintVisibleRows (benchmark::State& state)
{
    BrowserBench bench;
    PresetBrowser browser;
    bench.fill (browser, browserItems (bench.processor.presetManager));
    juce::Image image (juce::Image::ARGB, browser.rows.getWidth(), browser.viewport.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        browser.rows.paint (g);
    }
}
BENCHMARK (BM_BrowserPaintVisibleRows)->Unit (benchmark::kMillisecond);

static void BM_BrowserPaintWhole (benchmark::State& state)
{
    BrowserBench bench;
    PresetBrowser browser;
    bench.fill (browser, browserItems (bench.processor.presetManager));
    juce::Image image (juce::Image::ARGB, 1220, 740, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        browser.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_BrowserPaintWhole)->Unit (benchmark::kMillisecond);

// One frame of a layer-B envelope pane as the playhead runs after a hit (its waveform and curve drawn once and
// kept): the handles, the value pills placed clear of the drawing, the axis and the header, at the pane's size in
// the first window.
static void BM_EnvelopePaneFrame (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    processor.publishSample (benchsettings::makeSample(), "/bench/noise.wav", { "noise.wav", {}, false });
    WaveformPreview whole;
    EnvelopeView pane (processor, EnvelopeView::layerB, &whole);
    pane.setSize (590, 312);
    pane.refresh();
    pane.preview.waitForRender();
    pane.refresh(); // shows its waveform
    juce::Image image (juce::Image::RGB, 590, 312, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        pane.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_EnvelopePaneFrame)->Unit (benchmark::kMicrosecond);
