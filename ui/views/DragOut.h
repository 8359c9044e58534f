#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// The "Drag hit" button: the user drags from it to pull the current hit out of the window as a WAV file and
// drop it on a track of another application. Moving a press past 3 px asks the owner to render the hit
// (the label reads "Rendering" meanwhile) and starts a copy-only file drag with the result; a click without
// a drag calls onClick, with which the editor opens the renders folder.
class DragOut : public juce::Component, public juce::SettableTooltipClient
{
public:
    DragOut();
    ~DragOut() override;

    // Renders the hit and returns the finished file, or an empty file when there is none.
    std::function<juce::File()> renderHit;
    // A click that started no drag.
    std::function<void()> onClick;

    bool hover = false;       // the mouse is over the handle
    bool rendering = false;   // renderHit is running
    bool dragStarted = false; // the current press has already started a drag

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // A press moved this far (in whole pixels, as JUCE rounds the distance from the drag start) starts a drag.
    static bool startsDrag (int distanceFromPress) noexcept { return distanceFromPress > 3; }

    // The label: "Rendering" while the render runs, else "Drag hit".
    static juce::String label (bool isRendering);

    // The face is lit while hovered or rendering.
    bool lit() const noexcept { return hover || rendering; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragOut)
};

// Dragging files out of the window to other applications.
namespace koband::externalDrag
{
// The file as an encoded file URL ("file:///a%20b.wav"). Receivers expect a URI list; JUCE 7 on Linux would
// otherwise send "file://" followed by the raw path, which breaks on spaces and other reserved characters.
juce::String fileUrl (const juce::File& file);

// Starts the system's drag of the given file URLs from a component on screen. Replaceable, so tests can see
// what would be dragged: a drop into another application cannot be automated.
using Starter = std::function<bool (const juce::StringArray& urls, bool canMoveFiles, juce::Component* source)>;
Starter& starter();

// Starts a copy-only drag of one file from the component. False when the drag could not start.
bool dragFile (const juce::File& file, juce::Component* source);
} // namespace koband::externalDrag
