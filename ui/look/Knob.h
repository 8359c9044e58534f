#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/look/DialSlider.h"
#include "ui/look/LushDial.h"
#include "ui/look/RangeField.h"
#include "ui/look/ReadoutPill.h"

// The labelled dial of a sound card: the user drags the dial (Ctrl for fine steps), scrolls it, or
// double-clicks it back to its default; the value shows under the dial with its unit, the caption under the
// value, and optional texts at the low and high ends of the arc. Hovering, pressing or scrolling the dial
// shows the editor's floating readout; a double-click on the value opens a field to type a value into. The
// pitch-bend knob carries two range fields at its ends that limit how far the dial travels.
class Knob : public juce::Component,
             private juce::Slider::Listener
{
public:
    Knob (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, const juce::String& label,
          const juce::String& lowEnd, const juce::String& highEnd, juce::Colour hue);
    ~Knob() override;

    // Where everything sits in a knob of a given size (the card layout). The content needs 78 px; a taller
    // knob puts the extra space above the dial.
    struct Layout
    {
        juce::Rectangle<int> dialArea;    // the dial's square
        juce::Rectangle<int> dialBounds;  // the dial component: the square grown by 6 px for its glow
        juce::Rectangle<float> valueArea, labelArea, endsArea;
        juce::Rectangle<int> lowField, highField; // range fields in the end columns
        juce::Rectangle<int> editorBounds;        // the typed-entry field over the value row
    };
    static Layout layoutFor (int width, int height, int endsWidth);

    // The two end columns of the ends row: the first and the last `endsWidth` px, each cut to what remains.
    static std::pair<juce::Rectangle<float>, juce::Rectangle<float>> endColumns (juce::Rectangle<float> endsArea, int endsWidth);

    // The font of the end texts.
    static juce::Font endsFont();

    // The width of one end column: 24 with range fields, else the wider end text rounded up (0 for none).
    int endsWidth() const;

    // The area a value change repaints: the value row, 2 px wider on each side, within the knob.
    juce::Rectangle<int> valueRepaintArea() const;

    // Range fields (the pitch-bend knob): two fields in place of the end texts whose values confine the dial.
    void attachRange (juce::AudioProcessorValueTreeState& apvts, const juce::String& lowId, const juce::String& highId);
    void applyRange();

    // The editor's shared floating readout, found or made on the first call; null while the knob has no
    // parent.
    pelto::lush::ReadoutPill* getPill();
    // Pushes the knob's value (and the FINE mark of a fine drag) into the readout that this knob owns.
    void updatePill();

    // Typed value entry on the value row.
    void beginTyping();
    void endTyping (bool commit);

    // What the painting depends on besides the value.
    struct Look
    {
        bool dim = false; // the dial is dimmed or the knob is disabled
        bool hot = false; // the dial is hovered or dragged, and enabled
    };
    Look currentLook() const;
    void paintWith (juce::Graphics& g, Look look);

    juce::String label;
    juce::String lowEnd, highEnd;
    juce::String paramId;
    juce::Colour hue;
    juce::RangedAudioParameter* param = nullptr;
    std::vector<pelto::lush::ModRing> rings;
    std::unique_ptr<RangeField> rangeLow, rangeHigh;
    std::unique_ptr<juce::TextEditor> editor;
    bool closing = false;
    juce::Rectangle<int> dialArea;
    juce::Rectangle<float> valueArea, labelArea, endsArea;
    pelto::lush::DialSlider dial;
    juce::WeakReference<juce::Component> pill;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;

    void claim (pelto::lush::ReadoutPill& readout);
    void showPillNow();
    bool isOverDial (const juce::MouseEvent& e);
    pelto::lush::Geometry geometry() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
