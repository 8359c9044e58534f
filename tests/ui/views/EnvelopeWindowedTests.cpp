// An envelope pane in a real window, dragged by the pointer through the X server (xdotool's XTest events) while
// the editor's 33 ms refresh runs: a dragged handle stays under the pointer and the axis stays still until the
// release, but for the pointer held at or past the plot's right edge, where the axis stretches and the value
// grows up to its maximum (with Ctrl held, five times slower); no drag makes a value jump at its first pixel;
// after the release and after an undo the pane shows the span a new pane would.
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include "tests/ui/WindowedSupport.h"
#include "tests/ui/views/ViewTestSupport.h"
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
        void mouseDrag (const juce::MouseEvent& e) override
        {
            last = e.position;
            ++drags;
        }
        void mouseDown (const juce::MouseEvent& e) override { last = e.position; }
        juce::Point<float> last { -1.0f, -1.0f };
        int drags = 0; // the pointer's own drags and the repeats of a held button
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
            // A test that stopped half way leaves no button or key held for the next one.
            if (view->dragHandle >= 0)
                xdotool ({ "mouseup", "1" });
            if (ctrlHeld)
                holdCtrl (false);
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

    // Ctrl pressed or released on the keyboard, as the window system delivers it, until JUCE knows.
    void holdCtrl (bool down)
    {
        ASSERT_TRUE (xdotool ({ down ? "keydown" : "keyup", "ctrl" }));
        ctrlHeld = down;
        ASSERT_TRUE (waitFor ([down] { return juce::ModifierKeys::currentModifiers.isCtrlDown() == down; }))
            << "the window never heard Ctrl " << (down ? "pressed" : "released");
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

    // Presses a handle where it is drawn, as the editor does a press (a new undo step); returns where.
    juce::Point<int> grab (int index)
    {
        const auto at = view->handleScreenPosition (view->handles[(size_t) index]).roundToInt();
        moveTo (at);
        processor.undoManager.beginNewTransaction();
        press();
        EXPECT_EQ (view->dragHandle, index) << "the press took another handle";
        return at;
    }

    // With the button held, the pointer goes past the plot's right edge and stays there until the parameter
    // reaches the top of its range.
    void holdPastTheRightEdgeUntilTheTop (int y, const char* id)
    {
        auto* parameter = processor.apvts.getParameter (id);
        moveTo ({ (int) view->plotArea.getRight() + 60, y });
        ASSERT_TRUE (waitFor ([parameter] { return parameter->getValue() >= 1.0f; }))
            << "held past the plot's right edge, " << id << " stopped at " << real (id) << " of "
            << parameter->getNormalisableRange().end;
    }

    // What one pixel of the pointer is worth in the dragged handle's parameter, on the axis as it stands.
    float pixelWorth (int index) const
    {
        const auto& h = view->handles[(size_t) index];
        return view->spanMs / view->plotArea.getWidth() / (h.kind == 0 ? h.xFrac : 1.0f);
    }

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

    float real (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }
    void set (const char* id, float value) { testsupport::setReal (processor, id, value); }

    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    WaveformPreview whole;
    PointerLog log;
    std::unique_ptr<EnvelopeView> view;
    std::unique_ptr<Ticker> ticker;
    bool ctrlHeld = false;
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

TEST_F (EnvelopeWindowed, TheDecayHeldPastThePlotsRightEdgeGrowsToItsMaximumInOneDrag)
{
    show (EnvelopeView::layerA);
    ASSERT_EQ (real ("decay"), 80.0f);
    const auto at = grab (0);
    const float span = view->spanMs;
    const float offset = handleX (0) - (float) at.x; // under half a pixel: the pointer is on whole pixels

    // The axis stretches while the pointer is held past the edge, until the decay reaches 800 ms; the handle
    // waits at the edge.
    holdPastTheRightEdgeUntilTheTop (at.y, "decay");
    EXPECT_FLOAT_EQ (real ("decay"), 800.0f);
    EXPECT_GT (view->spanMs, span) << "the axis never stretched";
    EXPECT_NEAR (handleX (0), view->plotArea.getRight(), 0.5f);
    const float stretched = view->spanMs;
    ticked();
    EXPECT_EQ (view->spanMs, stretched) << "the axis went on stretching after the maximum";

    // Back inside: the handle under the pointer on the stretched axis, every pixel worth the same time.
    const juce::Point<int> inside ((int) view->plotArea.getRight() - 100, at.y), further (inside.x - 150, at.y);
    moveTo (inside);
    const float there = real ("decay");
    moveTo (further);
    EXPECT_EQ (view->spanMs, stretched);
    EXPECT_NEAR (handleX (0) - (float) further.x, offset, 0.01f);
    EXPECT_NEAR (there - real ("decay"), 150.0f * pixelWorth (0), 0.1f);

    // Held past the edge again, back to the top; released, the axis fits the long decay as a new pane would.
    holdPastTheRightEdgeUntilTheTop (at.y, "decay");
    release();
    EXPECT_FLOAT_EQ (real ("decay"), 800.0f);
    EXPECT_FLOAT_EQ (view->spanMs, freshSpan (EnvelopeView::layerA));
}

TEST_F (EnvelopeWindowed, TheLengthHeldPastThePlotsRightEdgeGrowsToThreeSecondsInOneDrag)
{
    // A short sample, its envelope inside it: the axis shows about 1.2 times the sound.
    viewtest::load (processor, viewtest::noiseSample (0.08));
    set ("smpDecay", 20.0f);
    set ("smpSustain", 60.0f);
    set ("smpLength", 40.0f);
    show (EnvelopeView::layerB);
    const auto at = grab (2);
    const float span = view->spanMs;
    ASSERT_LT (span, 200.0f);

    // A small move inside the plot: the handle under the pointer.
    const float offset = handleX (2) - (float) at.x;
    moveTo (at + juce::Point<int> (30, 0));
    EXPECT_NEAR (real ("smpLength") - 40.0f, 30.0f * pixelWorth (2), 0.1f);
    EXPECT_NEAR (handleX (2) - (float) (at.x + 30), offset, 0.1f / span * view->plotArea.getWidth());

    holdPastTheRightEdgeUntilTheTop (at.y, "smpLength");
    EXPECT_FLOAT_EQ (real ("smpLength"), 3000.0f);
    EXPECT_GT (view->spanMs, span * 10.0f) << "the axis never stretched";
    release();
    EXPECT_FLOAT_EQ (real ("smpLength"), 3000.0f);
    EXPECT_FLOAT_EQ (view->spanMs, freshSpan (EnvelopeView::layerB));
}

TEST_F (EnvelopeWindowed, WithCtrlHeldTheDecayHeldPastThePlotsRightEdgeGrowsAFifthAsFast)
{
    show (EnvelopeView::layerA);
    // The stretch is timed by a clock moved here, so that each step is known however the repeats fall.
    double clock = 1000.0;
    view->stretchClock = [&clock] { return clock; };
    holdCtrl (true);
    const auto at = grab (0);
    const float decay0 = real ("decay");

    // Past the edge, the handle has moved a fifth as far as the pointer; the hold begins with the first repeat.
    moveTo ({ (int) view->plotArea.getRight() + 60, at.y });
    ASSERT_TRUE (waitFor ([this] { return view->stretchedAtMs >= 0.0; })) << "the hold past the edge never began";
    const float handle = handleX (0);
    EXPECT_LT (handle, view->plotArea.getRight() - 50.0f) << "the handle went as far as the pointer";

    // Each tenth of a second held stretches the axis by a fifth of the usual share, the handle staying put.
    const float share = std::pow (3.0f, 0.1f * 0.2f);
    for (int step = 1; step <= 3; ++step)
    {
        const float before = view->spanMs, decay = real ("decay");
        const int drags = log.drags;
        clock += 100.0;
        ASSERT_TRUE (waitFor ([this, drags] { return log.drags > drags; }))
            << "no repeat came while the button was held";
        EXPECT_NEAR (view->spanMs / before, share, 1.0e-5f) << "step " << step;
        EXPECT_NEAR (handleX (0), handle, 0.01f) << "step " << step;
        EXPECT_GT (real ("decay"), decay) << "step " << step;
    }
    EXPECT_LT (real ("decay"), 800.0f);
    EXPECT_GT (real ("decay"), decay0);
    release();
    holdCtrl (false);
}

TEST_F (EnvelopeWindowed, TheFirstPixelOfADragMovesTheValueByAPixelsWorthAtMost)
{
    // Values a handle cannot be drawn at: a Length past a short sample's end (drawn at the end, less the
    // release) and a Length past the longest axis (drawn at the plot's right edge); and the synth's decay, drawn
    // where its curve falls to a third. Taken left, a handle drawn short of its value closes the gap within a
    // few pixels (each takes off twice what the one before did) and is then under the pointer.
    struct Case
    {
        EnvelopeView::Layer layer;
        double sampleSeconds; // 0: none
        const char* id;
        float value;
        int handle, direction;
        bool drawnAtItsValue;
    };
    const Case cases[] = {
        { EnvelopeView::layerB, 0.08, "smpLength", 3000.0f, 2, -1, false },
        { EnvelopeView::layerB, 3.2, "smpLength", 2900.0f, 2, -1, false },
        { EnvelopeView::layerA, 0.0, "decay", 80.0f, 0, 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.value) + " with a sample of "
                      + juce::String (c.sampleSeconds) + " s");
        viewtest::load (processor, c.sampleSeconds > 0.0 ? viewtest::noiseSample (c.sampleSeconds) : nullptr);
        set (c.id, c.value);
        if (view == nullptr || view->layer != c.layer)
        {
            TearDown();
            show (c.layer);
        }
        refreshed();
        const float v0 = real (c.id);
        const auto at = grab (c.handle);
        const float worth = pixelWorth (c.handle);

        // Half a step of the parameter (0.1 ms) on top: the value lands on a step.
        moveTo (at + juce::Point<int> (c.direction, 0));
        EXPECT_LE (std::abs (real (c.id) - v0), worth + 0.05f) << "the first pixel moved it from " << v0 << " to " << real (c.id);
        const float offset = handleX (c.handle) - (float) at.x;
        moveTo (at + juce::Point<int> (20 * c.direction, 0));
        if (c.drawnAtItsValue)
            EXPECT_NEAR (real (c.id) - v0, 20.0f * worth * (float) c.direction, 0.1f);
        else
            EXPECT_NEAR (handleX (c.handle) - (float) (at.x + 20 * c.direction), offset, 1.0f)
                << "20 px left the handle is under the pointer (the value " << real (c.id) << ")";
        release();
    }
}
