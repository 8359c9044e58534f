/*
 * Handles the hover, drag, release and drawing of a button that doubles as a file drag source, and
 * starts the system's file drag. A drag past the threshold renders the file synchronously through
 * renderHit and passes it to dragFile, which goes through the replaceable starter. The flag
 * dragStarted lasts from there until the release, so that one press gives either one drag or one
 * click.
 */
#include "ui/views/DragOut.h"

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"

DragOut::DragOut()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DragOut::~DragOut() = default;

juce::String DragOut::label (bool isRendering)
{
    return isRendering ? "Rendering" : "Drag hit";
}

void DragOut::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void DragOut::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void DragOut::mouseDrag (const juce::MouseEvent& e)
{
    // Drag events keep arriving while the button is down, so dragStarted limits a press to one
    // render. Without a renderHit callback the press stays a click.
    if (dragStarted || ! startsDrag (e.getDistanceFromDragStart()) || ! renderHit)
        return;

    // Set before the repaint, since lit() and the label read it.
    rendering = true;
    dragStarted = true;
    if (auto* peer = getPeer())
    {
        // The render blocks the message thread: show "Rendering" before it starts.
        repaint();
        peer->performAnyPendingRepaintsNow();
    }

    const auto file = renderHit();

    rendering = false;
    repaint();

    // An empty or missing file starts no drag, yet dragStarted stays set, so the release does not
    // count as a click either.
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
        koband::externalDrag::dragFile (file, this);
}

void DragOut::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before the early return, or the next press could neither drag nor click.
    const bool wasDrag = dragStarted;
    dragStarted = false;
    if (wasDrag)
        return;

    const auto p = e.position;
    // A release outside the button cancels the click. The right and bottom edges are exclusive.
    if (p.x >= 0.0f && p.y >= 0.0f && p.x < (float) getWidth() && p.y < (float) getHeight() && onClick)
        onClick();
}

void DragOut::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    HeaderStyle::raised (g, { 0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f) }, lit(), 7.0f);

    const auto ink = lit() ? Theme::ink1 : Theme::ink2;
    const float cy = h / 2.0f;
    juce::Path glyph;
    glyph.startNewSubPath (18.5f, cy - 6.0f);
    glyph.lineTo (18.5f, cy + 2.0f);
    glyph.startNewSubPath (15.0f, cy - 1.0f);
    glyph.lineTo (18.5f, cy + 2.5f);
    glyph.lineTo (22.0f, cy - 1.0f);
    glyph.startNewSubPath (13.5f, cy + 5.5f);
    glyph.lineTo (23.5f, cy + 5.5f);
    g.setColour (ink);
    g.strokePath (glyph, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (Fonts::forRole (pelto::tokens::type::label, 12.0f));
    g.drawText (label (rendering), juce::Rectangle<float> (31.5f, 0.5f, std::max (0.0f, w - 32.0f), std::max (0.0f, h - 1.0f)),
                juce::Justification::centredLeft, false);
}

namespace koband::externalDrag
{
juce::String fileUrl (const juce::File& file)
{
    return juce::URL (file).toString (false);
}

Starter& starter()
{
    // Built on the first call and returned by reference, so an assignment through starter()
    // replaces it for later drags.
    static Starter start = [] (const juce::StringArray& urls, bool canMoveFiles, juce::Component* source)
    {
        // The system drag needs a window to start from.
        if (source == nullptr || source->getPeer() == nullptr)
            return false;
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (urls, canMoveFiles, source);
    };
    return start;
}

bool dragFile (const juce::File& file, juce::Component* source)
{
    return starter() (juce::StringArray (fileUrl (file)), false, source);
}
} // namespace koband::externalDrag
