#pragma once

#include <vector>

#include "ui/look/Theme.h"

// The shared painting routines of the controls: one material (raised faces, wells, pills, segments) drawn the
// same way everywhere. Stateless; colours follow the State passed in.
namespace pelto::controls
{
struct State
{
    bool hover = false;   // the mouse is over the control
    bool down = false;    // the mouse button is held on the control
    bool enabled = true;  // the control and all its parents are enabled
};

struct SegmentStyle
{
    float margin = 12.0f;  // space added on each side of a label's width (horizontal layout)
    bool vertical = false; // stack the segments top to bottom with equal heights
};

// The face colours of a raised control in a state: {top, bottom}.
std::pair<juce::Colour, juce::Colour> raisedColours (State state);

// A raised, softly lit face with a 1 px outline.
void paintRaised (juce::Graphics& g, juce::Rectangle<float> bounds, State state, juce::Colour outline);

// A choice field: raised face, text on the left, a small down-pointing triangle on the right.
void paintChoice (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
                  const juce::Font& font, State state);

// A toggle pill with a lamp dot and its caption.
void paintPill (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
                const juce::Font& font, bool on, juce::Colour accent, State state);

// The rectangles of the segments, in layout order; widths follow the labels in the horizontal layout.
std::vector<juce::Rectangle<float>> segmentBounds (juce::Rectangle<float> bounds, const juce::Font& font,
                                                   const juce::StringArray& labels, SegmentStyle style);

// A segmented switch in a recessed well. `selected` and `hovered` are segment indices, -1 for none.
void paintSegments (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::StringArray& labels,
                    const juce::Font& font, int selected, int hovered, juce::Colour accent, SegmentStyle style);

// The segment under a point, with the layout paintSegments draws, or -1. Each segment answers 1 px beyond its
// edges, so the gaps between segments are split between the neighbours.
int segmentAt (juce::Rectangle<float> bounds, const juce::Font& font, const juce::StringArray& labels,
               juce::Point<float> position, SegmentStyle style);

// The width of a text laid out on one line in a font (the glyphs' bounding box).
float textWidth (const juce::Font& font, const juce::String& text);
} // namespace pelto::controls

// The raised face of a header button (preset bar, drag-out handle).
struct HeaderStyle
{
    static void raised (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover, float cornerRadius);
};
