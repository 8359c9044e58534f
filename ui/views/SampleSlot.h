#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// The dashed drop zone in the editor's header that shows which one-shot layer B plays: a "B" badge, the file
// name with any warning, its length in seconds and a small cross that clears it; empty, it invites a drop or a
// click. A click opens the editor's sample menu, a click on the cross clears the sample. Everything shown is
// pushed in by the editor. The main line may be cut short to fit; its tooltip holds all of it.
class SampleSlot : public juce::Component, public juce::TooltipClient
{
public:
    SampleSlot();
    ~SampleSlot() override;

    std::function<void()> onClick; // anywhere except the cross (anywhere when empty)
    std::function<void()> onClear; // the cross, while a sample is loaded

    juce::String sampleName; // empty: no sample
    juce::String message;    // a warning or an error
    juce::String duration;   // such as "1.25 s"
    bool isError = false;
    bool hover = false;
    bool clearHover = false;
    bool dragOver = false; // files are dragged over the editor
    juce::String note;     // a passing note from the editor (a Dice roll that found nothing to change); shown in
                           // place of the sample's line while set
    juce::String problem;  // a lasting problem outside the sample (the sound cannot be kept on disk); shown in
                           // place of the sample's line, below a note, until it is cleared

    // The cross's area in local coordinates (x and y half-open).
    juce::Rectangle<int> clearButtonArea() const;

    // What the slot's main line says, and in which colour.
    struct MainText
    {
        juce::String text;
        juce::Colour colour;
    };
    MainText mainText() const;

    // The whole main line, such as a long error message the slot shows only in part.
    juce::String getTooltip() override { return mainText().text; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    bool hasSample() const { return sampleName.isNotEmpty(); }
    bool onCross (juce::Point<float> p) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSlot)
};
