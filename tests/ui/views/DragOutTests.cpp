// The drag-out handle with a stub render: when a press becomes a drag, that it renders once per press, what
// it hands to the system's drag, and when a release is a click.
#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "ui/views/DragOut.h"
#include "ui/views/ViewEvents.h"

namespace
{
using viewtest::mouseAt;

// Replaces the system drag for the test's lifetime and records what would have been dragged.
struct RecordedDrags
{
    RecordedDrags()
        : saved (koband::externalDrag::starter())
    {
        koband::externalDrag::starter() = [this] (const juce::StringArray& urls, bool canMove, juce::Component* source)
        {
            calls.push_back ({ urls, canMove, source });
            return true;
        };
    }
    ~RecordedDrags() { koband::externalDrag::starter() = saved; }

    struct Call
    {
        juce::StringArray urls;
        bool canMove;
        juce::Component* source;
    };
    std::vector<Call> calls;
    koband::externalDrag::Starter saved;
};

struct Handle
{
    Handle()
    {
        drag.setBounds (0, 0, 104, 28);
        drag.renderHit = [this]
        {
            ++renders;
            seenRendering = drag.rendering && drag.lit() && DragOut::label (drag.rendering) == "Rendering";
            return result;
        };
        drag.onClick = [this] { ++clicks; };
    }

    void press() { drag.mouseDown (mouseAt (drag, start)); }
    void moveTo (juce::Point<float> p) { drag.mouseDrag (mouseAt (drag, p, start)); }
    void release (juce::Point<float> p) { drag.mouseUp (mouseAt (drag, p, start)); }

    DragOut drag;
    juce::Point<float> start { 20.0f, 14.0f };
    juce::File result;
    int renders = 0, clicks = 0;
    bool seenRendering = false;
};
} // namespace

TEST (DragOut, StartsOnlyWhenThePressMovesMoreThanThreePixels)
{
    struct Case
    {
        juce::Point<float> offset;
        bool renders;
    };
    const Case cases[] = {
        { { 0.0f, 0.0f }, false },  { { 3.0f, 0.0f }, false }, { { 0.0f, -3.0f }, false },
        { { 2.0f, 2.0f }, false },  // 2.83 px rounds to 3
        { { 3.4f, 0.0f }, false },  // rounds to 3
        { { 3.6f, 0.0f }, true },   // rounds to 4
        { { 4.0f, 0.0f }, true },   { { 3.0f, 3.0f }, true }, // 4.24 px
    };
    for (const auto& c : cases)
    {
        RecordedDrags drags;
        Handle h;
        h.press();
        h.moveTo (h.start + c.offset);
        EXPECT_EQ (h.renders, c.renders ? 1 : 0) << c.offset.toString();
        EXPECT_EQ (h.drag.dragStarted, c.renders);
    }
}

TEST (DragOut, RendersOncePerPressShowingRenderingMeanwhile)
{
    testsupport::ScopedTestHome home;
    RecordedDrags drags;
    Handle h;
    h.result = home.folder.getChildFile ("Plinq - Open Hat(2).wav");
    ASSERT_TRUE (h.result.create().wasOk());

    h.press();
    h.moveTo ({ 40.0f, 14.0f });
    h.moveTo ({ 60.0f, 20.0f });
    h.moveTo ({ 200.0f, -40.0f });
    EXPECT_EQ (h.renders, 1);
    EXPECT_TRUE (h.seenRendering); // lit and "Rendering" although the mouse never entered
    EXPECT_FALSE (h.drag.rendering);
    EXPECT_EQ (DragOut::label (h.drag.rendering), "Drag hit");

    // One copy-only drag of the encoded file, from the handle.
    ASSERT_EQ (drags.calls.size(), 1u);
    EXPECT_EQ (drags.calls[0].urls, juce::StringArray (koband::externalDrag::fileUrl (h.result)));
    EXPECT_FALSE (drags.calls[0].canMove);
    EXPECT_EQ (drags.calls[0].source, &h.drag);

    // Released over the handle: a drag, not a click. The next press renders again.
    h.release (h.start);
    EXPECT_EQ (h.clicks, 0);
    EXPECT_FALSE (h.drag.dragStarted);
    h.press();
    h.moveTo ({ 40.0f, 14.0f });
    EXPECT_EQ (h.renders, 2);
}

TEST (DragOut, StartsNoDragWithoutAFinishedFile)
{
    testsupport::ScopedTestHome home;
    const juce::File results[] = {
        juce::File(),                               // the render failed
        home.folder.getChildFile ("missing.wav"),   // no such file
        home.folder,                                // a folder
    };
    for (const auto& result : results)
    {
        RecordedDrags drags;
        Handle h;
        h.result = result;
        h.press();
        h.moveTo ({ 40.0f, 14.0f });
        EXPECT_EQ (h.renders, 1);
        EXPECT_TRUE (drags.calls.empty()) << result.getFullPathName();
        h.release ({ 40.0f, 14.0f });
        EXPECT_EQ (h.clicks, 0); // the press still counted as a drag
    }
}

TEST (DragOut, AClickInsideOpensTheRendersFolder)
{
    struct Case
    {
        juce::Point<float> release;
        bool click;
    };
    const Case cases[] = {
        { { 20.0f, 14.0f }, true }, { { 0.0f, 0.0f }, true }, { { 103.5f, 27.5f }, true },
        { { 104.0f, 14.0f }, false }, { { 20.0f, 28.0f }, false }, { { -0.5f, 14.0f }, false },
    };
    for (const auto& c : cases)
    {
        RecordedDrags drags;
        Handle h;
        h.press();
        h.release (c.release);
        EXPECT_EQ (h.clicks, c.click ? 1 : 0) << c.release.toString();
        EXPECT_EQ (h.renders, 0);
    }

    // Without a render callback a drag does nothing and the release is a click.
    RecordedDrags drags;
    Handle h;
    h.drag.renderHit = nullptr;
    h.press();
    h.moveTo ({ 60.0f, 14.0f });
    EXPECT_FALSE (h.drag.dragStarted);
    h.release ({ 30.0f, 14.0f });
    EXPECT_EQ (h.clicks, 1);
    EXPECT_TRUE (drags.calls.empty());

    // Without a click callback a click does nothing.
    h.drag.onClick = nullptr;
    h.press();
    h.release (h.start);
}

TEST (DragOut, HoverLightsTheFace)
{
    Handle h;
    h.drag.mouseEnter (mouseAt (h.drag, h.start));
    EXPECT_TRUE (h.drag.lit());
    h.drag.mouseExit (mouseAt (h.drag, { 200.0f, 14.0f }));
    EXPECT_FALSE (h.drag.lit());
}

TEST (ExternalDrag, SendsAnEncodedFileUrl)
{
    struct Case
    {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        { "/tmp/hit.wav", "file:///tmp/hit.wav" },
        { "/home/me/Documents/Orlam Media/Plinq Renders/Plinq - Init.wav",
          "file:///home/me/Documents/Orlam%20Media/Plinq%20Renders/Plinq%20-%20Init.wav" },
        { "/tmp/Plinq - Hat(2).wav", "file:///tmp/Plinq%20-%20Hat(2).wav" },
        { "/tmp/100% #1 & more.wav", "file:///tmp/100%25%20%231%20%26%20more.wav" },
        { "/tmp/Caf\xc3\xa9 hat.wav", "file:///tmp/Caf%C3%A9%20hat.wav" },
    };
    for (const auto& c : cases)
    {
        const juce::File file (juce::String::fromUTF8 (c.path));
        const auto url = koband::externalDrag::fileUrl (file);
        EXPECT_EQ (url, c.url);
        // A receiver decodes it back to the same path.
        EXPECT_EQ (juce::URL (url).getLocalFile(), file) << url;
    }
}
