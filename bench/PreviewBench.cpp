// The editor's offline previews: one whole hit (mode 0) or one layer (modes 1 and 2) rendered at 44.1 kHz and
// reduced to its waveform bins on the preview's own thread, started and shown as the editor's ticks do while a
// knob moves.
#include <benchmark/benchmark.h>
#include "bench/BenchSettings.h"
#include "ui/views/EnvelopeView.h"
#include "ui/views/WaveformPreview.h"

namespace
{
void renderPreview (benchmark::State& state, int mode, void (*setup) (KobandAudioProcessor&), bool withSample)
{
    KobandAudioProcessor p;
    setup (p);
    const auto sample = withSample ? benchsettings::makeSample() : nullptr;
    WaveformPreview preview;
    preview.mode = mode;

    for (auto _ : state)
    {
        preview.valid = false; // every call renders
        preview.refresh (p.apvts, sample, 1);
        preview.waitForRender();
        preview.refresh (p.apvts, sample, 1); // shows it
        benchmark::DoNotOptimize (preview.peak);
    }
    state.counters["renderedMs"] = preview.renderer.renderedSamples / 44.1;
}
} // namespace

static void PreviewWholeHitDefault (benchmark::State& s) { renderPreview (s, 0, [] (KobandAudioProcessor&) {}, false); }
static void PreviewWholeHitTypical (benchmark::State& s) { renderPreview (s, 0, benchsettings::typicalFactorySetting, false); }
static void PreviewWholeHitEveryStage (benchmark::State& s) { renderPreview (s, 0, benchsettings::everyStageLongTail, true); }
static void PreviewLayerA (benchmark::State& s) { renderPreview (s, 1, [] (KobandAudioProcessor&) {}, false); }
static void PreviewLayerB (benchmark::State& s) { renderPreview (s, 2, [] (KobandAudioProcessor&) {}, true); }
BENCHMARK (PreviewWholeHitDefault)->Unit (benchmark::kMillisecond);
BENCHMARK (PreviewWholeHitTypical)->Unit (benchmark::kMillisecond);
BENCHMARK (PreviewWholeHitEveryStage)->Unit (benchmark::kMillisecond);
BENCHMARK (PreviewLayerA)->Unit (benchmark::kMillisecond);
BENCHMARK (PreviewLayerB)->Unit (benchmark::kMillisecond);

// The change key every refresh computes, whether or not it renders.
static void PreviewUnchangedRefresh (benchmark::State& state)
{
    KobandAudioProcessor p;
    WaveformPreview preview;
    preview.refresh (p.apvts, nullptr, 1);
    preview.waitForRender();
    preview.refresh (p.apvts, nullptr, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize (preview.refresh (p.apvts, nullptr, 1));
}
BENCHMARK (PreviewUnchangedRefresh);

// The envelope pane's curve: up to 400 evaluations of the layer's envelope and the handle positions.
static void EnvelopeBuildCurve (benchmark::State& state)
{
    KobandAudioProcessor p;
    const auto layer = state.range (0) == 0 ? EnvelopeView::layerA : EnvelopeView::layerB;
    if (layer == EnvelopeView::layerB)
        p.publishSample (benchsettings::makeSample(), "/bench/noise.wav", { "noise.wav", {}, false });
    WaveformPreview whole;
    EnvelopeView view (p, layer, &whole);
    view.setSize (800, 240); // wider than 400 px: the full 400 points
    for (auto _ : state)
    {
        view.buildCurve();
        benchmark::DoNotOptimize (view.curve.data());
    }
}
BENCHMARK (EnvelopeBuildCurve)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
