#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/LevelMeter.h"

// A narrow stereo level meter at the window's edge ("VOICE" before the effect chain, "OUT" after the output
// guard): a held peak readout in dBFS, the caption, a clip lamp that stays lit once a peak passed full scale,
// and two bars (RMS as a gradient, peak as a line) on a -60..0 dBFS scale. A click clears the lamp and the
// readout. It repaints only when something visible changed.
class EdgeMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr juce::uint32 holdMs = 1500;

    EdgeMeter (const LevelMeter& meter, const juce::String& name);
    ~EdgeMeter() override;

    // Reads the meter (editor timer, message thread) and repaints when the bars, the lamp or the readout moved.
    // Returns whether it repainted.
    bool refresh();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // One channel's bar: ticks, the RMS bar and the peak line, with a cap above full scale.
    static void drawBar (juce::Graphics& g, juce::Rectangle<float> bar, float peak, float rms);

    // A linear level as a fraction of the bar: -60 dBFS and below 0, 0 dBFS and above 1, linear in dB.
    static float levelFraction (float level) noexcept;

    // The readout of a held level: its text and colour.
    struct Readout
    {
        juce::String text;
        juce::Colour colour;
    };
    static Readout readoutFor (float heldDb);

    // The tooltip of a meter with this caption.
    static juce::String tooltipFor (const juce::String& name);

    const LevelMeter& meter;
    juce::String name;
    float peakL = 0.0f, peakR = 0.0f, rmsL = 0.0f, rmsR = 0.0f;
    bool clipLatched = false;
    float heldDb = -60.0f;
    juce::uint32 heldAtMs = 0;
    // The millisecond counter the hold reads: the real one, or a time a test sets.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeMeter)
};
