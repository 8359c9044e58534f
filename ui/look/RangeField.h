#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// A small numeric field showing a whole number of semitones (-48..+48) as a signed number. The user drags it
// up or down (4 px a step), scrolls it one step at a time, or double-clicks it back to its default. The
// pitch-bend knob carries two of them at the ends of its arc, limiting how far the dial travels.
class RangeField : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    static constexpr int lowest = -48;
    static constexpr int highest = 48;

    RangeField (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, const juce::String& tooltip);
    ~RangeField() override;

    std::function<void()> onChange;   // called after every change of the parameter's value
    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float dragStart = 0.0f;           // the real value when the current press began

    // The parameter's real value; 0 without a parameter.
    float value() const;

    // The value a drag reaches: `dy` px from the press point (positive downwards), 4 px a step, halves
    // rounded away from zero, clamped to -48..+48.
    static float dragTarget (float startValue, float dy);

    // The value shown: "0", "+n", or the minus sign U+2212 followed by n.
    static juce::String textFor (float value);

    // Paints the field, brighter when hot (hovered or dragged).
    void paintField (juce::Graphics& g, bool hot);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    bool dragging = false; // a press that is not a pop-up click holds an open gesture

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeField)
};
