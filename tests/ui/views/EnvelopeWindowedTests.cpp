// An envelope pane in a real window, dragged by the pointer through the X server (xdotool's XTest events) while
// the editor's 33 ms refresh runs: a dragged handle stays under the pointer and the axis stays still until the
// release; after the release and after an undo the pane shows the span a new pane would.
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"
#include "tests/ui/WindowedSupport.h"
#include "ui/editor/UndoCommands.h"
#include "ui/views/EnvelopeView.h"

namespace
{
using windowed::waitFor;

// Input as the user gives it: the X server's own pointer, moved and pressed by xdotool.
bool xdotool (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command { "xdotool" };
    command.addArray (args);
    return process.start (command, 0) && process.waitForProcessToFinish (windowed::patienceMs) && process.getExitCode() == 0;
}

class EnvelopeWindowed : public ::testing::Test
{
protected:
    // The editor's timer: the whole-hit preview, then the pane.
    struct Ticker : juce::Timer
    {
        Ticker (KobandAudioProcessor& p, WaveformPreview& w, EnvelopeView& v) : processor (p), whole (w), view (v) {}
        void timerCallback() override
        {
            koband::SampleData::Ptr sample;
            {
                const juce::ScopedLock lock (processor.sampleMutex);
                sample = processor.currentSample;
            }
            whole.refresh (processor.apvts, sample, processor.sampleVersion.load());
            view.refresh();
            ++ticks;
        }
        KobandAudioProcessor& processor;
        WaveformPreview& whole;
        EnvelopeView& view;
        int ticks = 0;
    };

    // The last pointer position the pane was told of, in its own coordinates.
    struct PointerLog : juce::MouseListener
    {
        void mouseMove (const juce::MouseEvent& e) override { last = e.position; }
        void mouseDrag (const juce::MouseEvent& e) override { last = e.position; }
        void mouseDown (const juce::MouseEvent& e) override { last = e.position; }
        juce::Point<float> last { -1.0f, -1.0f };
    };

    void show (EnvelopeView::Layer layer)
    {
        view = std::make_unique<EnvelopeView> (processor, layer, &whole);
        view->setBounds (120, 120, 590, 330); // a pane's size in the editor's first window
        ASSERT_TRUE (windowed::showFocused (*view, 0));
        view->addMouseListener (&log, false);
        ticker = std::make_unique<Ticker> (processor, whole, *view);
        ticker->startTimer (33);
        ASSERT_TRUE (waitFor ([this] { return view->preview.valid && whole.valid && ! view->plotArea.isEmpty(); }))
            << "the pane never showed its first preview";
        refreshed();
    }

    void TearDown() override
    {
        ticker.reset();
        if (view != nullptr)
        {
            if (view->dragHandle >= 0) // a test that stopped half way leaves no button held for the next one
                xdotool ({ "mouseup", "1" });
            view->removeMouseListener (&log);
            view->removeFromDesktop();
        }
    }

    // Moves the pointer to a point of the pane and waits until the pane has seen it there and the refresh has
    // run a few times.
    void moveTo (juce::Point<int> local)
    {
        const auto screen = view->localPointToGlobal (local);
        ASSERT_TRUE (xdotool ({ "mousemove", juce::String (screen.x), juce::String (screen.y) }));
        ASSERT_TRUE (waitFor ([&] { return log.last == local.toFloat(); })) << "the pane never saw the pointer at " << local.toString();
        ticked();
    }

    void press()
    {
        ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
        ASSERT_TRUE (waitFor ([this] { return view->dragHandle >= 0; })) << "the press took no handle";
    }

    void release()
    {
        ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
        ASSERT_TRUE (waitFor ([this] { return view->dragHandle < 0; })) << "the release never ended the drag";
        refreshed();
    }

    // Waits until the refresh has run a few more times (each tick starts the render a change needs).
    void ticked()
    {
        const int until = ticker->ticks + 3;
        ASSERT_TRUE (waitFor ([this, until] { return ticker->ticks >= until; })) << "the refresh ticks stopped";
    }

    // The previews render beside the ticks: after a few ticks, waits until they have shown every render they
    // started.
    void refreshed()
    {
        ticked();
        ASSERT_TRUE (waitFor ([this] { return ! view->preview.rendering() && ! whole.rendering(); }))
            << "the previews never showed their renders";
    }

    float handleX (int index) const { return view->handleScreenPosition (view->handles[(size_t) index]).x; }

    // The span a pane built now shows once its first refresh has rendered its preview and the next one has
    // shown it.
    float freshSpan (EnvelopeView::Layer layer)
    {
        EnvelopeView fresh (processor, layer, &whole);
        fresh.setSize (view->getWidth(), view->getHeight());
        fresh.refresh();
        if (fresh.preview.waitForRender())
            fresh.refresh();
        return fresh.spanMs;
    }

    float real (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    WaveformPreview whole;
    PointerLog log;
    std::unique_ptr<EnvelopeView> view;
    std::unique_ptr<Ticker> ticker;
};
} // namespace

TEST_F (EnvelopeWindowed, TheDecayHandleStaysUnderThePointerAndEachPixelIsWorthTheSame)
{
    show (EnvelopeView::layerA);
    const float spanBefore = view->spanMs;
    EXPECT_FLOAT_EQ (spanBefore, freshSpan (EnvelopeView::layerA));

    const auto grab = view->handleScreenPosition (view->handles[0]).roundToInt();
    moveTo (grab);
    processor.undoManager.beginNewTransaction(); // as the editor does on every press
    press();
    const float decay0 = real ("decay");
    const float span = view->spanMs;
    const float offset = handleX (0) - (float) grab.x; // under half a pixel: the pointer is on whole pixels
    const float msPerPixel = span / view->plotArea.getWidth() / view->handles[0].xFrac;

    // Right in growing steps, then back a little: the handle under the pointer, the value in proportion.
    for (int dx : { 10, 40, 120, 300, 260 })
    {
        const auto pointer = grab + juce::Point<int> (dx, dx / 10);
        moveTo (pointer);
        EXPECT_EQ (view->spanMs, span) << "the axis moved during the drag, at +" << dx << " px";
        EXPECT_NEAR (handleX (0) - (float) pointer.x, offset, 0.01f) << "+" << dx << " px";
        EXPECT_NEAR (real ("decay") - decay0, msPerPixel * (float) dx, 0.06f) << "+" << dx << " px";
    }
    const float dragged = real ("decay");
    release();

    // The axis fits the longer decay once the drag ends, as a new pane would show it.
    EXPECT_GT (view->spanMs, span);
    EXPECT_FLOAT_EQ (view->spanMs, freshSpan (EnvelopeView::layerA));
    EXPECT_EQ (real ("decay"), dragged);

    // Undo: back to the span of the sound as it was.
    koband::editor::undoLastStep (processor);
    ASSERT_TRUE (waitFor ([this, decay0] { return real ("decay") == decay0; })) << "the undo never reached the decay";
    refreshed();
    EXPECT_FLOAT_EQ (view->spanMs, freshSpan (EnvelopeView::layerA));
    EXPECT_FLOAT_EQ (view->spanMs, spanBefore);

    // A second drag right after the undo moves the value by the same amount per pixel as the first.
    const auto again = view->handleScreenPosition (view->handles[0]).roundToInt();
    moveTo (again);
    press();
    const float offsetAgain = handleX (0) - (float) again.x;
    moveTo (again + juce::Point<int> (20, 0));
    EXPECT_NEAR (real ("decay") - decay0, view->spanMs / view->plotArea.getWidth() / view->handles[0].xFrac * 20.0f, 0.06f);
    EXPECT_NEAR (handleX (0) - (float) again.x - 20.0f, offsetAgain, 0.01f);
    release();
}

TEST_F (EnvelopeWindowed, UndoAfterAWideningDragOfTheSampleDecayShowsTheSpanOfANewPane)
{
    show (EnvelopeView::layerB);
    const float spanBefore = view->spanMs;
    const float decay0 = real ("smpDecay");

    // Decay / Sus dragged most of the way to the right edge: past its pane's span once released.
    const auto grab = view->handleScreenPosition (view->handles[1]).roundToInt();
    moveTo (grab);
    processor.undoManager.beginNewTransaction();
    press();
    ASSERT_EQ (view->dragHandle, 1);
    const float span = view->spanMs;
    const float offset = handleX (1) - (float) grab.x;
    const float stepPixels = 0.1f / span * view->plotArea.getWidth(); // the parameter moves in steps of 0.1 ms
    const float right = view->plotArea.getRight() - 4.0f;
    for (int step = 1; step <= 3; ++step)
    {
        const juce::Point<int> pointer ((int) ((float) grab.x + (right - (float) grab.x) * (float) step / 3.0f), grab.y);
        moveTo (pointer);
        EXPECT_EQ (view->spanMs, span);
        EXPECT_NEAR (handleX (1) - (float) pointer.x, offset, stepPixels) << "step " << step;
        EXPECT_NEAR (real ("smpDecay") - decay0, ((float) (pointer.x - grab.x)) * span / view->plotArea.getWidth(), 0.06f);
    }
    release();
    EXPECT_GT (view->spanMs, span * 1.1f) << "the handle near the right edge widens the axis once released";
    EXPECT_FLOAT_EQ (view->spanMs, freshSpan (EnvelopeView::layerB));

    koband::editor::undoLastStep (processor);
    ASSERT_TRUE (waitFor ([this, decay0] { return real ("smpDecay") == decay0; })) << "the undo never reached the decay";
    refreshed();
    EXPECT_FLOAT_EQ (view->spanMs, freshSpan (EnvelopeView::layerB));
    EXPECT_FLOAT_EQ (view->spanMs, spanBefore);
}
