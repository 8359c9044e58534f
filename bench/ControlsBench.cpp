#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/TestHome.h"
#include "ui/look/Fonts.h"
#include "ui/look/KobandLookAndFeel.h"
#include "ui/look/Knob.h"

// The controls' painting cost on the message thread. The editor's refresh runs every 33 ms and a display
// refresh lasts about 16.7 ms; "per_frame" says how many of these fit in one display frame.

namespace
{
constexpr double frameSeconds = 1.0 / 60.0;

void setCounters (benchmark::State& state)
{
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * frameSeconds,
                                                      benchmark::Counter::kIsRate);
}

struct KnobBench
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    KobandLookAndFeel laf;
    juce::Component host;
    Knob knob { processor.apvts, "smpDecay", "Decay", "SHORT", "LONG", juce::Colour (0xFF54D6FFu) };

    KnobBench()
    {
        host.setLookAndFeel (&laf);
        host.setBounds (0, 0, 200, 200);
        host.addAndMakeVisible (knob);
        knob.setBounds (50, 50, 100, 90);
    }

    ~KnobBench() { host.setLookAndFeel (nullptr); }
};
} // namespace

// A whole knob (dial, value row, label and end texts) painted into an image.
static void BM_KnobPaint (benchmark::State& state)
{
    KnobBench b;
    juce::Image image (juce::Image::ARGB, 100, 90, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        b.knob.paintEntireComponent (g, true);
    }
    setCounters (state);
}
BENCHMARK (BM_KnobPaint)->Unit (benchmark::kMicrosecond);

// A parameter change reaching the knob: the dial, the value text and the readout's texts follow.
static void BM_KnobValueChange (benchmark::State& state)
{
    KnobBench b;
    auto* param = b.processor.apvts.getParameter ("smpDecay");
    auto* pill = b.knob.getPill();
    pill->owner = &b.knob;
    float v = 0.2f;
    for (auto _ : state)
    {
        v = v > 0.8f ? 0.2f : v + 0.001f;
        param->setValueNotifyingHost (v);
    }
    setCounters (state);
}
BENCHMARK (BM_KnobValueChange)->Unit (benchmark::kMicrosecond);

// The value row alone, squeezed (the slowest path: three measurements and a transform).
static void BM_PaintReadoutSqueezed (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 40, 15, true);
    const pelto::lush::ReadoutFonts fonts { Fonts::forRole (pelto::tokens::type::value), Fonts::forRole (pelto::tokens::type::unit) };
    for (auto _ : state)
    {
        juce::Graphics g (image);
        pelto::lush::paintReadout (g, { 0.0f, 0.0f, 24.0f, 15.0f }, { "1234.5", "ms" }, { "1235", "ms" }, fonts, false);
    }
    setCounters (state);
}
BENCHMARK (BM_PaintReadoutSqueezed)->Unit (benchmark::kMicrosecond);

// One step of the readout's fade: placing the pill by its texts.
static void BM_ReadoutPlace (benchmark::State& state)
{
    KnobBench b;
    auto* pill = b.knob.getPill();
    pill->owner = &b.knob;
    pill->anchor = b.knob.dialArea.toFloat();
    pill->parts = { "1.23", "s" };
    pill->fine = true;
    float alpha = 0.0f;
    for (auto _ : state)
    {
        alpha = alpha >= 1.0f ? 0.0f : alpha + 0.1f;
        pill->alpha = alpha;
        pill->place();
    }
    setCounters (state);
}
BENCHMARK (BM_ReadoutPlace)->Unit (benchmark::kMicrosecond);
