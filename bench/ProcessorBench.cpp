// Whole-processor cost: hits rendered through both layers, the strip, Grit, Motion and the guard, in
// 512-frame stereo blocks at 48 kHz. Reported as time per block and as a multiple of real time.
#include <benchmark/benchmark.h>
#include "plugin/PluginProcessor.h"
#include <malloc.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void setReal (KobandAudioProcessor& p, const char* id, float real)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (real));
}

koband::SampleData::Ptr makeSample()
{
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = 48000.0;
    s->buffer.setSize (1, 48000);
    juce::Random rng (3);
    for (int i = 0; i < 48000; ++i)
        s->buffer.setSample (0, i, (rng.nextFloat() * 2 - 1) * std::exp (-i / 6000.0f));
    return s;
}

void everyStageOn (KobandAudioProcessor& p)
{
    for (auto* id : { "fxHeatOn", "fxSculptOn", "fxSweepOn", "fxPressOn", "fxRelayOn", "fxSpaceOn", "fxGritOn",
                      "fxMotionOn" })
        setReal (p, id, 1);
    const std::pair<const char*, float> s[] = {
        { "fxHeatDrive", 60 }, { "fxSculptLow", 3 }, { "fxSculptMid", -4 }, { "fxSculptHigh", 5 },
        { "fxSculptHp", 80 },  { "fxSculptLp", 15000 }, { "fxSweepMode", 4 }, { "fxSweepKnob", 40 },
        { "fxSweepReso", 60 }, { "fxPressMode", 3 }, { "fxPressAmount", 60 }, { "fxRelayMix", 30 },
        { "fxSpaceMix", 30 },  { "fxSpaceType", 2 }, { "fxGritFold", 50 }, { "fxGritBits", 8 },
        { "fxGritRate", 12000 }, { "fxMotionMode", 1 }, { "fxSpaceLowCut", 120 }, { "varyTone", 40 },
        { "stereoWidth", 80 }, { "xmod", 50 }, { "noiseRing", 50 }, { "lowBand", 40 }, { "holdLevel", 30 },
        { "toneReso", 60 }, { "outClipMode", 1 },
    };
    for (auto [id, v] : s)
        setReal (p, id, v);
}

void typicalFactorySetting (KobandAudioProcessor& p)
{
    setReal (p, "fxHeatOn", 1);
    setReal (p, "fxHeatDrive", 30);
    setReal (p, "fxSculptOn", 1);
    setReal (p, "fxSculptHigh", 3);
    setReal (p, "fxSpaceOn", 1);
    setReal (p, "fxSpaceMix", 20);
}

void renderHits (benchmark::State& state, void (*setup) (KobandAudioProcessor&), bool withSample)
{
    KobandAudioProcessor p;
    setup (p);
    if (withSample)
        p.publishSample (makeSample(), "/bench/noise.wav", { "noise.wav", {}, false });
    p.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer hit, none;
    hit.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);

    int block = 0;
    for (auto _ : state)
    {
        // A new hit every 200 ms, so Motion keeps earlier voices ringing out.
        p.processBlock (buffer, (block++ % 19) == 0 ? hit : none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
}
} // namespace

static void ProcessorEveryStageOn (benchmark::State& state) { renderHits (state, everyStageOn, true); }
static void ProcessorTypicalSetting (benchmark::State& state) { renderHits (state, typicalFactorySetting, false); }
static void ProcessorDefault (benchmark::State& state) { renderHits (state, [] (KobandAudioProcessor&) {}, false); }
BENCHMARK (ProcessorEveryStageOn);
BENCHMARK (ProcessorTypicalSetting);
BENCHMARK (ProcessorDefault);

// Memory of one processor after preparation at 48 kHz, from the heap's growth while it is built.
static void ProcessorMemory (benchmark::State& state)
{
    double bytes = 0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto p = std::make_unique<KobandAudioProcessor>();
        p->prepareToPlay (rate, blockSize);
        bytes = (double) (mallinfo2().uordblks - before);
        benchmark::DoNotOptimize (p.get());
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK (ProcessorMemory)->Iterations (3);

// Memory of one effect chain after preparation at 48 kHz (stereo), from the heap's growth.
static void FxChainMemory (benchmark::State& state)
{
    double bytes = 0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto chain = std::make_unique<koband::FxChain>();
        chain->prepare (rate, blockSize, 2);
        bytes = (double) (mallinfo2().uordblks - before);
        benchmark::DoNotOptimize (chain.get());
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK (FxChainMemory)->Iterations (3);
