#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/look/Controls.h"

// Two stacked segments on a sound card for a choice of two (the output guard's Clip or Limit, the metal
// bank): the selected one is raised with an accent bar; a click on the other selects it.
class GuardMode : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    GuardMode (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& label,
               juce::Colour hue);
    ~GuardMode() override;

    juce::String label;
    juce::Colour hue;
    juce::AudioParameterChoice* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    juce::Rectangle<float> labelArea, segmentArea;
    pelto::controls::SegmentStyle style { 8.0f, false };
    int hoverSegment = -1;

    // The first choice name, then the second when there is one; empty without a parameter.
    juce::StringArray labels() const;

    // The segment under a point, -1 for none.
    int segAt (juce::Point<float> p) const;

    // The selected segment: the current choice index, 0 without a parameter.
    int selected() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    static juce::Font segmentFont();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardMode)
};
