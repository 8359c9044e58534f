// The drag-out render: one whole hit rendered by an offline processor and written as a 24-bit WAV file, as
// the message thread does it when a drag starts (it blocks the window meanwhile). Reported as time per
// render, with the file's length.
#include <benchmark/benchmark.h>
#include "bench/BenchSettings.h"
#include "ui/views/RenderToWav.h"
#include <cstdlib>

namespace
{
using benchsettings::setReal;
using benchsettings::typicalFactorySetting;

// Relay 375 ms with 30 % feedback at 50 % mix: echoes for about a second after a short hit.
void echoes (KobandAudioProcessor& p)
{
    setReal (p, "fxRelayOn", 1);
    setReal (p, "fxRelayTime", 375);
    setReal (p, "fxRelayMix", 50);
}

void renderToFiles (benchmark::State& state, void (*setup) (KobandAudioProcessor&))
{
    // Renders go to a folder of their own under a temporary HOME, removed afterwards.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("plinq-render-bench", {});
    const juce::String oldHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        KobandAudioProcessor live;
        setup (live);
        double fileMs = 0.0;
        for (auto _ : state)
        {
            const auto file = renderHitToWav (live);
            fileMs = (double) (file.getSize() - 44) / 6.0 / 48.0;
            file.deleteFile();
        }
        state.counters["fileMs"] = fileMs;
    }
    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
} // namespace

static void RenderToWavDefault (benchmark::State& state) { renderToFiles (state, [] (KobandAudioProcessor&) {}); }
static void RenderToWavEchoes (benchmark::State& state) { renderToFiles (state, echoes); }
static void RenderToWavTypical (benchmark::State& state) { renderToFiles (state, typicalFactorySetting); }
BENCHMARK (RenderToWavDefault)->Unit (benchmark::kMillisecond);
BENCHMARK (RenderToWavEchoes)->Unit (benchmark::kMillisecond);
BENCHMARK (RenderToWavTypical)->Unit (benchmark::kMillisecond);
