#include <benchmark/benchmark.h>

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/TestHome.h"

// The editor window on the message thread: opening it (construction and first layout), one full paint of a
// 1280 x 860 window, and one refresh tick when nothing changed, with 200 user presets in the presets folder.

namespace
{
struct OpenEditor
{
    explicit OpenEditor (int userPresets = 0)
    {
        auto& presets = processor.presetManager;
        if (userPresets > 0)
            presets.presetsFolder.createDirectory();
        for (int i = 0; i < userPresets; ++i)
            presets.writeState (presets.presetsFolder.getChildFile ("User " + juce::String (i) + ".xml"),
                                "User " + juce::String (i), {});
        editor = std::make_unique<KobandAudioProcessorEditor> (processor);
        editor->setSize (1280, 860);
        for (int i = 0; i < 5; ++i)
        {
            editor->timerCallback(); // first preview renders, shown by the next tick
            for (auto* preview : { &editor->wholeHitPreview, &editor->envelopeA.preview, &editor->envelopeB.preview })
                preview->waitForRender();
        }
    }

    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    std::unique_ptr<KobandAudioProcessorEditor> editor;
};
} // namespace

static void BM_EditorOpen (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    for (auto _ : state)
    {
        KobandAudioProcessorEditor editor (processor);
        benchmark::DoNotOptimize (editor.getWidth());
    }
}
BENCHMARK (BM_EditorOpen)->Unit (benchmark::kMillisecond);

// Into an ARGB image (argument 0) and into an opaque RGB one (argument 1), which is what an opaque window
// paints into on Linux.
static void BM_EditorFullPaint (benchmark::State& state)
{
    OpenEditor open;
    juce::Image image (state.range (0) == 0 ? juce::Image::ARGB : juce::Image::RGB, 1280, 860, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor->paintEntireComponent (g, true);
    }
    state.SetLabel (state.range (0) == 0 ? "ARGB" : "RGB");
}
BENCHMARK (BM_EditorFullPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

static void BM_EditorTickUnchanged (benchmark::State& state)
{
    OpenEditor open (200);
    for (auto _ : state)
        open.editor->timerCallback();
}
BENCHMARK (BM_EditorTickUnchanged)->Unit (benchmark::kMicrosecond);

// Opening as the user sees it: construction, first layout and the first paint, which renders the backdrop
// and the previews' images.
static void BM_EditorOpenAndFirstPaint (benchmark::State& state)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    juce::Image image (juce::Image::ARGB, 1280, 860, true);
    for (auto _ : state)
    {
        KobandAudioProcessorEditor editor (processor);
        editor.setSize (1280, 860);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_EditorOpenAndFirstPaint)->Unit (benchmark::kMillisecond);
