#include <gtest/gtest.h>

#include "engine/SampleTestSupport.h"
#include "presets/FactoryPresets.h"
#include "support/AllocationGuard.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include "tests/ui/views/ViewTestSupport.h"
#include "ui/editor/Dice.h"
#include "ui/editor/PresetCommands.h"
#include "ui/editor/UndoCommands.h"
#include "ui/views/EnvelopeView.h"

#include <cmath>

namespace
{
using testsupport::setReal;
using viewtest::mouseAt;

float real (KobandAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }
float normalised (KobandAudioProcessor& p, const char* id) { return p.apvts.getParameter (id)->getValue(); }

struct Envelope : ::testing::Test
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    WaveformPreview whole;

    std::unique_ptr<EnvelopeView> make (EnvelopeView::Layer layer, int w = 0, int h = 0)
    {
        auto v = std::make_unique<EnvelopeView> (processor, layer, &whole);
        if (w > 0)
        {
            v->setSize (w, h);
            (void) viewtest::painted (*v); // the paint stores the plot that the mouse maps through
        }
        return v;
    }

    juce::Point<float> at (const EnvelopeView& v, int handle) { return v.handleScreenPosition (v.handles[(size_t) handle]); }
};

// Counts change gestures of one parameter.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    explicit GestureCount (juce::AudioProcessorParameter* p) : parameter (p) { parameter->addListener (this); }
    ~GestureCount() override { parameter->removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
    juce::AudioProcessorParameter* parameter;
    int begun = 0, ended = 0;
};
} // namespace

//==============================================================================
// The model as numbers

TEST_F (Envelope, FreshLayerAHasOneDecayHandleWhereTheCurveFallsToAThird)
{
    auto v = make (EnvelopeView::layerA);
    ASSERT_EQ (v->handles.size(), 1u);
    const auto& h = v->handles[0];
    EXPECT_STREQ (h.xParam, "decay");
    EXPECT_EQ (h.yParam, nullptr);
    EXPECT_EQ (h.kind, 0);
    EXPECT_EQ (h.label, nullptr);
    EXPECT_EQ (v->preview.mode, 1);
    EXPECT_EQ (v->selectedHandle, 0);
    EXPECT_EQ (v->hoverHandle, -1);
    EXPECT_EQ (v->dragHandle, -1);

    // Decay 80 ms: nominal length 80, span 80 x 1.25 + 6; 48 points while the view has no width.
    EXPECT_FLOAT_EQ (v->spanMs, 106.0f);
    EXPECT_EQ (v->curve.size(), 48u);
    const float crossing = 80.0f * std::log (1.0f / 0.32f) / 6.9077554f; // 13.2 ms
    EXPECT_NEAR (h.x, crossing, 0.2f);
    EXPECT_FLOAT_EQ (h.y, 0.32f);
    EXPECT_NEAR (h.xFrac, h.x / 80.0f, 1e-6f);
}

TEST_F (Envelope, FreshLayerBHasItsThreeSampleHandles)
{
    auto v = make (EnvelopeView::layerB);
    ASSERT_EQ (v->handles.size(), 3u);
    EXPECT_EQ (v->preview.mode, 2);

    struct Expected
    {
        const char *x, *y, *label;
        int kind;
        float ms, level;
    };
    // No sample: the end time is attack + decay + release + 150 = 330 ms (defaults 0, 150, 30; sustain 0).
    const Expected expected[] = {
        { "smpAttack", nullptr, "Attack", 1, 0.0f, 1.0f },
        { "smpDecay", "smpSustain", "Decay / Sus", 2, 150.0f, 0.0f },
        { "smpLength", nullptr, "Length", 3, 300.0f, 0.0f },
    };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& h = v->handles[i];
        EXPECT_STREQ (h.xParam, expected[i].x);
        if (expected[i].y == nullptr)
            EXPECT_EQ (h.yParam, nullptr);
        else
            EXPECT_STREQ (h.yParam, expected[i].y);
        EXPECT_STREQ (h.label, expected[i].label);
        EXPECT_EQ (h.kind, expected[i].kind);
        EXPECT_FLOAT_EQ (h.x, expected[i].ms) << i;
        EXPECT_FLOAT_EQ (h.y, expected[i].level) << i;
        EXPECT_EQ (h.xFrac, 1.0f);
    }
    EXPECT_DOUBLE_EQ (v->adsrLengthMs (v->adsrParams()), 330.0);
    EXPECT_FLOAT_EQ (v->spanMs, 330.0f * 1.25f + 6.0f);
}

TEST_F (Envelope, LayerAEnvelopeIsTheDecayUnderTheSynthEnvelope)
{
    auto v = make (EnvelopeView::layerA);
    setReal (processor, "synAttack", 10.0f);
    setReal (processor, "synSustain", 50.0f);
    setReal (processor, "synDecay", 100.0f);
    struct Case
    {
        float ms, expected;
    };
    const auto e = [] (float t) { return std::exp (-6.9077554f * t / 80.0f); };
    const Case cases[] = {
        { -1.0f, 0.0f },
        { 0.0f, 0.0f },
        { 5.0f, e (5.0f) * 0.5f },            // half way up the attack
        { 10.0f, e (10.0f) },                 // the attack's top
        { 60.0f, e (60.0f) * 0.5625f },       // half way down the cubic fall to 0.5
        { 80.0f, 0.001f * 0.5135f },          // -60 dB at the decay time, 70 % down the fall
    };
    for (const auto& c : cases)
    {
        float length = 0.0f;
        EXPECT_NEAR (v->rawEnvelopeAtMs (c.ms, length), c.expected, 1e-5f) << c.ms;
        EXPECT_EQ (length, 80.0f);
    }
}

TEST_F (Envelope, ASampleSetsLayerBsEndTime)
{
    auto v = make (EnvelopeView::layerB);
    viewtest::load (processor, viewtest::noiseSample (1.0));
    struct Case
    {
        float tune, start, bend;
        double expected;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 1000.0 },
        { 12.0f, 0.0f, 0.0f, 500.0 },     // an octave up plays twice as fast
        { 0.0f, 250.0f, 0.0f, 750.0 },    // a later start
        { 12.0f, 250.0f, 0.0f, 375.0 },
        { 0.0f, 0.0f, -12.0f, 2000.0 },   // the pitch bend counts too
        { 0.0f, 1000.0f, 0.0f, 0.0 },     // starting at the end leaves nothing
    };
    for (const auto& c : cases)
    {
        setReal (processor, "smpTune", c.tune);
        setReal (processor, "smpStart", c.start);
        setReal (processor, "pitchBend", c.bend);
        EXPECT_NEAR (v->adsrLengthMs (v->adsrParams()), c.expected, 1e-6) << c.tune << " " << c.start << " " << c.bend;
    }
}

TEST_F (Envelope, ASampleShorterThanTheEnvelopeEndsTheCurveAndPullsTheLengthHandle)
{
    auto v = make (EnvelopeView::layerB);
    setReal (processor, "smpSustain", 100.0f);
    viewtest::load (processor, viewtest::noiseSample (0.2));
    v->buildCurve();

    float length = 0.0f;
    EXPECT_FLOAT_EQ (v->rawEnvelopeAtMs (100.0f, length), 1.0f);
    EXPECT_FLOAT_EQ (length, 200.0f);
    EXPECT_FLOAT_EQ (v->rawEnvelopeAtMs (185.0f, length), 0.5f);
    EXPECT_FLOAT_EQ (v->rawEnvelopeAtMs (200.0f, length), 0.0f);
    EXPECT_FLOAT_EQ (v->handles[2].x, 170.0f) << "the sample's end minus the release";

    // A release longer than the sample puts the handle at 0.
    setReal (processor, "smpRelease", 500.0f);
    v->buildCurve();
    EXPECT_EQ (v->handles[2].x, 0.0f);
}

TEST_F (Envelope, SpanAndPointsStayInTheirLimits)
{
    struct Case
    {
        EnvelopeView::Layer layer;
        const char* id;
        float value;
        int width;
        float span;
        size_t points;
    };
    const Case cases[] = {
        { EnvelopeView::layerA, "decay", 15.0f, 30, 25.0f, 48 },      // 15 x 1.25 + 6 = 24.75, held at 25
        { EnvelopeView::layerA, "decay", 800.0f, 1000, 1006.0f, 400 },
        { EnvelopeView::layerA, "decay", 80.0f, 200, 106.0f, 200 },
        { EnvelopeView::layerB, "smpLength", 3000.0f, 400, 418.5f, 400 },
    };
    for (const auto& c : cases)
    {
        setReal (processor, c.id, c.value);
        auto v = make (c.layer);
        v->setSize (c.width, 100);
        EXPECT_FLOAT_EQ (v->spanMs, c.span) << c.id << " " << c.value;
        EXPECT_EQ (v->curve.size(), c.points);
        EXPECT_FLOAT_EQ (v->curve.back().x, v->spanMs);
    }

    // A ten-second sample asks for more than the 2.6 s the pane shows.
    setReal (processor, "smpSustain", 100.0f);
    viewtest::load (processor, viewtest::noiseSample (10.0, 8000.0));
    auto b = make (EnvelopeView::layerB);
    EXPECT_FLOAT_EQ (b->spanMs, 2600.0f);
}

TEST_F (Envelope, ASlowSynthAttackPutsTheDecayHandleAtTheStart)
{
    // The curve's second point is already below 0.32, so the scan stops there.
    setReal (processor, "synAttack", 100.0f);
    auto v = make (EnvelopeView::layerA);
    EXPECT_EQ (v->handles[0].x, 0.0f);
    EXPECT_FLOAT_EQ (v->handles[0].xFrac, 0.02f);
}

TEST_F (Envelope, SpanFitsWhereTheHandlesStandNowNotWhereTheyStoodBefore)
{
    // A 300 ms sample: the envelope's own length gives a span of 300 x 1.25 + 6.
    viewtest::load (processor, viewtest::noiseSample (0.3));
    auto v = make (EnvelopeView::layerB);
    EXPECT_FLOAT_EQ (v->spanMs, 381.0f);

    setReal (processor, "smpAttack", 100.0f);
    setReal (processor, "smpDecay", 2000.0f); // Decay / Sus moves to 2100 ms
    v->buildCurve();
    EXPECT_FLOAT_EQ (v->spanMs, 2100.0f * 1.18f + 6.0f) << "widened at the first build";

    setReal (processor, "smpAttack", 0.0f);
    setReal (processor, "smpDecay", 150.0f);
    v->buildCurve();
    EXPECT_FLOAT_EQ (v->spanMs, 381.0f) << "and narrowed at the first build";

    // Layer A mixed out previews silence (a 12 ms waveform): the decay handle, far past that, still fits.
    setReal (processor, "layerMix", 100.0f);
    setReal (processor, "decay", 800.0f);
    auto a = make (EnvelopeView::layerA, 400, 240);
    viewtest::refreshShown (*a);
    ASSERT_TRUE (a->preview.valid);
    EXPECT_LT (a->preview.visibleMs, 20.0f);
    EXPECT_NEAR (a->handles[0].x, 800.0f * std::log (1.0f / 0.32f) / 6.9077554f, 0.5f);
    EXPECT_NEAR (a->spanMs, a->handles[0].x * 1.18f + 6.0f, 0.05f);
}

TEST_F (Envelope, AfterEverySoundChangeThePaneShowsTheSpanOfANewPane)
{
    namespace commands = koband::editor;
    setReal (processor, "smpSustain", 100.0f);
    auto a = make (EnvelopeView::layerA, 590, 330);
    auto b = make (EnvelopeView::layerB, 590, 330);
    juce::Random random (5);

    // Each change, then the panes refreshed as the editor's timer does until their previews show it.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "a 1.2 s sample", [&] { viewtest::load (processor, viewtest::noiseSample (1.2)); } },
        { "a 0.23 s sample after it", [&] { viewtest::load (processor, viewtest::noiseSample (0.23)); } },
        { "a 50 ms tick", [&] { viewtest::load (processor, viewtest::noiseSample (0.05)); } },
        { "the sample cleared", [&] { viewtest::load (processor, nullptr); } },
        { "the next preset", [&] { commands::presetCommands::stepPreset (processor, 1); } },
        { "Dice", [&] { commands::dice::roll (processor, random, 7, koband::presets::factory()); } },
        { "undo", [&] { commands::undoLastStep (processor); } },
        { "redo", [&] { commands::redoLastStep (processor); } },
        { "a long decay", [&] { setReal (processor, "decay", 700.0f); setReal (processor, "smpDecay", 1500.0f); } },
        { "undo", [&] { commands::undoLastStep (processor); } },
    };
    for (const auto& [what, change] : changes)
    {
        processor.undoManager.beginNewTransaction();
        change();
        ASSERT_TRUE (sampletest::waitForLoader (processor)) << what;
        for (auto* view : { a.get(), b.get() })
        {
            view->preview.lastRenderMs -= WaveformPreview::throttleMs;
            viewtest::refreshShown (*view);
            EnvelopeView fresh (processor, view->layer, &whole);
            fresh.setSize (view->getWidth(), view->getHeight());
            viewtest::refreshShown (fresh);
            EXPECT_FLOAT_EQ (view->spanMs, fresh.spanMs) << what << ", layer " << (int) view->layer;
            for (size_t i = 0; i < view->handles.size(); ++i)
                EXPECT_FLOAT_EQ (view->handles[i].x, fresh.handles[i].x) << what << ", handle " << i;
        }
    }
}

//==============================================================================
// Refresh and the playhead

TEST_F (Envelope, PlayheadStepsOneTickPerRefreshAndStopsPastTheSpan)
{
    auto v = make (EnvelopeView::layerA, 400, 240);
    viewtest::refreshShown (*v); // the span then stays as it is
    EXPECT_FALSE (v->playing) << "no hit yet";

    processor.hitCounter.fetch_add (1);
    v->refresh();
    EXPECT_TRUE (v->playing);
    EXPECT_EQ (v->playheadMs, 0.0f);
    v->refresh();
    EXPECT_FLOAT_EQ (v->playheadMs, 100.0f / 3.0f);

    int ticks = 0;
    float before = v->playheadMs;
    while (v->playing && ticks < 1000)
    {
        before = v->playheadMs;
        v->refresh();
        ++ticks;
    }
    EXPECT_FALSE (v->playing);
    EXPECT_GT (v->playheadMs, v->spanMs * 1.08f);
    EXPECT_LE (before, v->spanMs * 1.08f);

    const float stopped = v->playheadMs;
    v->refresh();
    EXPECT_EQ (v->playheadMs, stopped) << "a stopped playhead stays put";

    processor.hitCounter.fetch_add (1);
    v->refresh();
    EXPECT_TRUE (v->playing);
    EXPECT_EQ (v->playheadMs, 0.0f) << "a new hit restarts it";
}

TEST_F (Envelope, RefreshRendersTheLayerAndFollowsParameters)
{
    auto v = make (EnvelopeView::layerB, 400, 240);
    setReal (processor, "smpSustain", 100.0f);
    viewtest::load (processor, viewtest::noiseSample (0.5));
    viewtest::refreshShown (*v);
    EXPECT_TRUE (v->preview.valid);
    EXPECT_GT (v->preview.peak, 0.05f);
    EXPECT_FLOAT_EQ (v->handles[2].x, 470.0f);

    setReal (processor, "smpAttack", 20.0f);
    v->refresh();
    EXPECT_FLOAT_EQ (v->handles[0].x, 20.0f);
    EXPECT_EQ (v->changeKey, WaveformPreview::parameterHash (processor, false) ^ (uint64_t) processor.sampleVersion.load());
}

TEST_F (Envelope, RefreshAllocatesNothing)
{
    setReal (processor, "smpSustain", 100.0f);
    viewtest::load (processor, viewtest::noiseSample (0.5));
    for (auto layer : { EnvelopeView::layerA, EnvelopeView::layerB })
    {
        auto v = make (layer, 400, 240);
        viewtest::refreshShown (*v);
        setReal (processor, layer == EnvelopeView::layerA ? "decay" : "smpAttack", 30.0f);
        processor.hitCounter.fetch_add (1);
        v->preview.lastRenderMs -= WaveformPreview::throttleMs;
        testsupport::ScopedNoAllocation guard;
        v->refresh(); // starts the preview's render and rebuilds the curve
        ASSERT_TRUE (v->preview.waitForRender());
        v->refresh(); // shows the render, rebuilds the curve and moves the playhead
        EXPECT_EQ (guard.counts().allocations, 0) << layer;
        EXPECT_EQ (guard.counts().frees, 0) << layer;
    }
}

//==============================================================================
// Editing (after one paint)

TEST_F (Envelope, DoubleClickReturnsAHandlesParametersToTheirDefaults)
{
    setReal (processor, "decay", 300.0f);
    auto a = make (EnvelopeView::layerA, 400, 240);
    a->mouseDoubleClick (mouseAt (*a, at (*a, 0), {}, 2));
    EXPECT_FLOAT_EQ (real (processor, "decay"), 80.0f);

    setReal (processor, "smpDecay", 400.0f);
    setReal (processor, "smpSustain", 60.0f);
    auto b = make (EnvelopeView::layerB, 400, 240);
    b->mouseDoubleClick (mouseAt (*b, at (*b, 1), {}, 2));
    EXPECT_FLOAT_EQ (real (processor, "smpDecay"), 150.0f);
    EXPECT_FLOAT_EQ (real (processor, "smpSustain"), 0.0f);

    // Away from every handle nothing changes.
    setReal (processor, "decay", 300.0f);
    a->mouseDoubleClick (mouseAt (*a, { 390.0f, 60.0f }, {}, 2));
    EXPECT_FLOAT_EQ (real (processor, "decay"), 300.0f);
}

TEST_F (Envelope, WheelNudgesTheTimeParameterOnly)
{
    // A parent that would scroll: the pane never hands the wheel on.
    struct Scroller : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;
    auto b = make (EnvelopeView::layerB, 400, 240);
    parent.addAndMakeVisible (*b);
    struct Case
    {
        juce::ModifierKeys mods;
        float delta, step;
    };
    for (const auto& c : { Case { {}, 1.0f, 0.02f }, Case { viewtest::ctrl(), 1.0f, 0.004f }, Case { {}, -0.5f, 0.01f } })
    {
        const float decay = normalised (processor, "smpDecay"), sustain = normalised (processor, "smpSustain");
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.delta;
        b->mouseWheelMove (mouseAt (*b, at (*b, 1), c.mods), wheel);
        EXPECT_NEAR (normalised (processor, "smpDecay") - decay, c.delta > 0 ? c.step : -c.step, 2e-4f);
        EXPECT_EQ (normalised (processor, "smpSustain"), sustain);
        b->buildCurve();
    }

    const float before = normalised (processor, "smpDecay");
    juce::MouseWheelDetails tiny {};
    tiny.deltaY = 0.00005f;
    b->mouseWheelMove (mouseAt (*b, at (*b, 1)), tiny);
    EXPECT_EQ (normalised (processor, "smpDecay"), before);
    juce::MouseWheelDetails away {};
    away.deltaY = 1.0f;
    b->mouseWheelMove (mouseAt (*b, { 390.0f, 200.0f }), away);
    EXPECT_EQ (normalised (processor, "smpDecay"), before);
    EXPECT_EQ (parent.wheels, 0);
    parent.removeChildComponent (b.get());
}

TEST_F (Envelope, CtrlDragMovesAFifthAsFar)
{
    setReal (processor, "smpLength", 250.0f);
    auto b = make (EnvelopeView::layerB, 400, 240);
    const auto& P = b->plotArea;
    const auto start = at (*b, 2); // Length, at 250 ms
    const float span = b->spanMs;

    struct Case
    {
        juce::ModifierKeys mods;
        float moved;
    };
    for (const auto& c : { Case { {}, -50.0f }, Case { viewtest::ctrl(), -10.0f } })
    {
        b->mouseDown (mouseAt (*b, start));
        ASSERT_EQ (b->dragHandle, 2);
        b->mouseDrag (mouseAt (*b, start + juce::Point<float> (-50.0f, 0.0f), c.mods, 1, start));
        const float expected = (start.x + c.moved - P.getX()) / P.getWidth() * span;
        EXPECT_NEAR (real (processor, "smpLength"), expected, 0.06f);
        b->mouseUp (mouseAt (*b, start));
        EXPECT_EQ (b->dragHandle, -1);
        setReal (processor, "smpLength", 250.0f);
        b->buildCurve();
    }
}

TEST_F (Envelope, DraggingDecaySustainSetsBothAndOpensGesturesOnBoth)
{
    auto b = make (EnvelopeView::layerB, 400, 240);
    GestureCount decay (processor.apvts.getParameter ("smpDecay")), sustain (processor.apvts.getParameter ("smpSustain"));
    const auto& P = b->plotArea;
    const auto start = at (*b, 1);

    b->mouseDown (mouseAt (*b, start));
    EXPECT_EQ (b->selectedHandle, 1);
    EXPECT_EQ (decay.begun, 1);
    EXPECT_EQ (sustain.begun, 1);

    // Up to 60 % of the level and 40 px right.
    const float targetY = P.getY() + P.getHeight() * 0.5f - 0.6f * P.getHeight() * 0.47f;
    const juce::Point<float> to (start.x + 40.0f, targetY);
    b->mouseDrag (mouseAt (*b, to, {}, 1, start));
    EXPECT_NEAR (real (processor, "smpDecay"), (to.x - P.getX()) / P.getWidth() * b->spanMs, 0.06f);
    EXPECT_NEAR (real (processor, "smpSustain"), 60.0f, 0.06f);
    EXPECT_NEAR (b->handles[1].y, 0.6f, 0.001f);

    // Past the left edge the time clamps to 0, which asks for a negative decay: the range holds it at 5 ms.
    b->mouseDrag (mouseAt (*b, { -100.0f, to.y }, {}, 1, start));
    EXPECT_FLOAT_EQ (real (processor, "smpDecay"), 5.0f);

    b->mouseUp (mouseAt (*b, to));
    EXPECT_EQ (decay.ended, 1);
    EXPECT_EQ (sustain.ended, 1);
}

TEST_F (Envelope, DraggingTheSynthDecayScalesByItsRatio)
{
    auto a = make (EnvelopeView::layerA, 400, 240);
    const auto& P = a->plotArea;
    const auto start = at (*a, 0);
    const float frac = a->handles[0].xFrac;
    a->mouseDown (mouseAt (*a, start));
    const juce::Point<float> to (start.x + 30.0f, start.y + 25.0f);
    a->mouseDrag (mouseAt (*a, to, {}, 1, start));
    const float ms = (to.x - P.getX()) / P.getWidth() * a->spanMs;
    EXPECT_NEAR (real (processor, "decay"), ms / frac, 0.06f);
    EXPECT_FLOAT_EQ (a->handles[0].x, ms);
    EXPECT_FLOAT_EQ (a->handles[0].y, 0.32f) << "the decay handle moves in time only";

    a->buildCurve();
    EXPECT_FLOAT_EQ (a->handles[0].x, ms) << "a rebuild leaves the dragged handle alone";
    EXPECT_EQ (a->handles[0].xFrac, frac);
    a->mouseUp (mouseAt (*a, to));
}

TEST_F (Envelope, HeldAtTheRightEdgeTheAxisStretchesUntilTheValueReachesTheTop)
{
    auto a = make (EnvelopeView::layerA, 400, 240);
    const auto& P = a->plotArea;
    const auto start = at (*a, 0);
    const float span = a->spanMs, frac = a->handles[0].xFrac, startMs = a->handles[0].x;
    a->mouseDown (mouseAt (*a, start));
    const juce::Point<float> past (P.getRight() + 30.0f, start.y);

    // Reaching the edge: the value at the edge, the axis as it was.
    a->mouseDrag (mouseAt (*a, past, {}, 1, start));
    EXPECT_EQ (a->spanMs, span);
    EXPECT_NEAR (real (processor, "decay"), 80.0f + (span - startMs) / frac, 0.06f);

    // Each moment held there stretches the axis by the same share (the time is set back as if it had passed;
    // a stall of a second counts as a tenth); the handle stays at the edge and the value grows with the axis.
    const float step = std::pow (3.0f, 0.1f);
    for (double held : { 100.0, 1000.0 })
    {
        const float before = a->spanMs;
        a->stretchedAtMs -= held;
        a->mouseDrag (mouseAt (*a, past, {}, 1, start));
        EXPECT_NEAR (a->spanMs / before, step, 0.002f) << held << " ms held";
        EXPECT_FLOAT_EQ (a->handles[0].x, a->spanMs);
        EXPECT_NEAR (real (processor, "decay"), 80.0f + (a->spanMs - startMs) / frac, 0.06f);
    }

    // Up to the top of the range, where the stretching stops.
    int steps = 0;
    for (; steps < 100 && real (processor, "decay") < 800.0f; ++steps)
    {
        a->stretchedAtMs -= 100.0;
        a->mouseDrag (mouseAt (*a, past, {}, 1, start));
    }
    ASSERT_FLOAT_EQ (real (processor, "decay"), 800.0f) << "after " << steps << " steps";
    const float top = a->spanMs;
    EXPECT_NEAR (top, startMs + 720.0f * frac, 0.01f) << "the handle at the edge stands for 800 ms";
    a->stretchedAtMs -= 100.0;
    a->mouseDrag (mouseAt (*a, past, {}, 1, start));
    EXPECT_EQ (a->spanMs, top);

    // Back inside: the axis holds still again, and the value is the time under the pointer on it.
    const juce::Point<float> inside (P.getX() + P.getWidth() * 0.5f, start.y);
    a->mouseDrag (mouseAt (*a, inside, {}, 1, start));
    EXPECT_EQ (a->stretchedAtMs, -1.0);
    a->mouseDrag (mouseAt (*a, inside, {}, 1, start));
    EXPECT_EQ (a->spanMs, top);
    const float ms = (inside.x + (a->dragStartHandle.x - start.x) - P.getX()) / P.getWidth() * top;
    EXPECT_NEAR (real (processor, "decay"), 80.0f + (ms - startMs) / frac, 0.06f);
    a->mouseUp (mouseAt (*a, inside));
    EXPECT_FLOAT_EQ (a->spanMs, make (EnvelopeView::layerA, 400, 240)->spanMs) << "released, the axis fits the sound";
}

TEST_F (Envelope, HeldAtTheRightEdgeTheAxisStopsWhereTheValueTakesItsTop)
{
    // The parameters keep to steps of 0.1 ms: a value within half a step of its top takes the top while the axis
    // is still short of the span that stands for it. Wherever a repeat lands the handle in that half step, the
    // axis is at its limit as the value stops, and stays there.
    viewtest::load (processor, viewtest::noiseSample (3.2)); // long enough for the Length to be drawn at its time
    setReal (processor, "smpDecay", 20.0f);
    setReal (processor, "smpSustain", 60.0f);
    struct Case
    {
        EnvelopeView::Layer layer;
        int handle;
        const char* id;
        float from, top, landing; // the value at the press, its top, and where the step lands it
    };
    const Case cases[] = {
        { EnvelopeView::layerA, 0, "decay", 80.0f, 800.0f, 799.96f },
        { EnvelopeView::layerA, 0, "decay", 80.0f, 800.0f, 799.99f },
        { EnvelopeView::layerB, 2, "smpLength", 40.0f, 3000.0f, 2999.96f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " landing at " + juce::String (c.landing));
        setReal (processor, c.id, c.from);
        auto v = make (c.layer, 400, 240);
        double now = 1000.0;
        v->stretchClock = [&now] { return now; };
        const auto start = at (*v, c.handle);
        const juce::Point<float> past (v->plotArea.getRight() + 30.0f, start.y);
        v->mouseDown (mouseAt (*v, start));
        ASSERT_EQ (v->dragHandle, c.handle);
        auto holdFor = [&] (double ms)
        {
            now += ms;
            v->mouseDrag (mouseAt (*v, past, {}, 1, start));
        };
        holdFor (0.0); // at the edge: the hold begins

        // Whole steps while the next one stays short of the limit, then one that lands in the last half step.
        const double limit = v->timeDrag.msAt (c.top); // the handle is at the edge: its time is the span
        while (v->spanMs * std::pow (3.0, 0.1) < limit)
            holdFor (100.0);
        const double landing = v->timeDrag.msAt (c.landing);
        ASSERT_GT (landing, (double) v->spanMs);
        holdFor (1000.0 * std::log (landing / v->spanMs) / std::log (3.0));
        EXPECT_FLOAT_EQ (real (processor, c.id), c.top);
        EXPECT_FLOAT_EQ (v->spanMs, (float) limit) << "the axis at its limit when the value reached its top";

        const float top = v->spanMs;
        for (double ms : { 30.0, 100.0 })
        {
            holdFor (ms);
            EXPECT_EQ (v->spanMs, top) << "the axis went on stretching after the value stopped";
        }
        EXPECT_FLOAT_EQ (at (*v, c.handle).x, v->plotArea.getRight());
        EXPECT_FLOAT_EQ (real (processor, c.id), c.top);
        v->mouseUp (mouseAt (*v, past));
    }
}

TEST_F (Envelope, CtrlHeldAtTheRightEdgeStretchesTheAxisAFifthAsFast)
{
    // A fine drag past the edge leaves the handle short of it (it moves a fifth as far as the pointer); held
    // there, the axis stretches at a fifth of the rate, so the value grows a fifth as fast as in a plain drag.
    struct Case
    {
        juce::ModifierKeys mods;
        double exponent; // per second held
    };
    for (const auto& c : { Case { {}, 1.0 }, Case { viewtest::ctrl(), 0.2 } })
    {
        SCOPED_TRACE (c.mods.isCtrlDown() ? "with Ctrl" : "plain");
        setReal (processor, "decay", 30.0f); // far enough below the top for three steps of a plain drag
        auto a = make (EnvelopeView::layerA, 400, 240);
        double now = 1000.0;
        a->stretchClock = [&now] { return now; };
        const auto start = at (*a, 0);
        const float frac = a->handles[0].xFrac, startMs = a->handles[0].x;
        const juce::Point<float> past (a->plotArea.getRight() + 100.0f, start.y);
        a->mouseDown (mouseAt (*a, start));
        a->mouseDrag (mouseAt (*a, past, c.mods, 1, start));
        const float handleX = at (*a, 0).x;
        if (c.mods.isCtrlDown())
            EXPECT_LT (handleX, a->plotArea.getRight() - 50.0f) << "the fine drag took the handle a fifth as far";

        for (int step = 0; step < 3; ++step)
        {
            const float before = a->spanMs, value = real (processor, "decay");
            now += 100.0;
            a->mouseDrag (mouseAt (*a, past, c.mods, 1, start));
            EXPECT_NEAR (a->spanMs / before, std::pow (3.0, 0.1 * c.exponent), 1.0e-5) << "step " << step;
            EXPECT_NEAR (at (*a, 0).x, handleX, 0.01f) << "the handle stays where the drag put it";
            const float ms = (handleX - a->plotArea.getX()) / a->plotArea.getWidth() * a->spanMs;
            EXPECT_NEAR (real (processor, "decay"), 30.0f + (ms - startMs) / frac, 0.06f);
            EXPECT_GT (real (processor, "decay"), value);
        }
        a->mouseUp (mouseAt (*a, past));
    }
}

TEST_F (Envelope, AHandleDrawnAtTheEdgeNeitherJumpsNorStretchesUntilMovedRight)
{
    // A Length past the longest axis (a long sample) is drawn at the plot's right edge.
    viewtest::load (processor, viewtest::noiseSample (3.2));
    setReal (processor, "smpLength", 2900.0f);
    auto b = make (EnvelopeView::layerB, 400, 240);
    const auto& P = b->plotArea;
    ASSERT_EQ (b->spanMs, 2600.0f);
    const auto start = at (*b, 2);
    ASSERT_FLOAT_EQ (start.x, P.getRight());

    b->mouseDown (mouseAt (*b, start));
    ASSERT_EQ (b->dragHandle, 2);
    b->stretchedAtMs = juce::Time::getMillisecondCounterHiRes() - 100.0;
    b->mouseDrag (mouseAt (*b, start, {}, 1, start)); // as the repeats of a held button come
    EXPECT_EQ (b->spanMs, 2600.0f);
    EXPECT_FLOAT_EQ (real (processor, "smpLength"), 2900.0f);

    // A pixel left: a pixel's worth less.
    b->mouseDrag (mouseAt (*b, start + juce::Point<float> (-1.0f, 0.0f), {}, 1, start));
    EXPECT_NEAR (real (processor, "smpLength"), 2900.0f - 2600.0f / P.getWidth(), 0.06f);
    b->mouseUp (mouseAt (*b, start));
}

TEST_F (Envelope, ALengthPastTheSampleTakenLeftClosesItsGapThenFollowsThePointer)
{
    // Drawn at the sample's end (less the release), standing for 3 s.
    viewtest::load (processor, viewtest::noiseSample (0.08));
    setReal (processor, "smpLength", 3000.0f);
    auto b = make (EnvelopeView::layerB, 400, 240);
    const auto& P = b->plotArea;
    const auto start = at (*b, 2);
    const float pixel = b->spanMs / P.getWidth();
    ASSERT_LT (b->handles[2].x, 100.0f);

    b->mouseDown (mouseAt (*b, start));
    ASSERT_EQ (b->dragHandle, 2);
    float before = 3000.0f;
    for (int left = 1; left <= 30; ++left)
    {
        const juce::Point<float> pointer (start.x - (float) left, start.y);
        b->mouseDrag (mouseAt (*b, pointer, {}, 1, start));
        const float length = real (processor, "smpLength");
        EXPECT_LT (length, before) << left << " px left: each pixel takes some off";
        if (left == 1)
            EXPECT_NEAR (before - length, pixel, 0.06f) << "the first pixel takes off a pixel's worth";
        before = length;
    }
    // Caught up: the handle under the pointer, the Length its time.
    const float ms = (start.x - 30.0f + (b->dragStartHandle.x - start.x) - P.getX()) / P.getWidth() * b->spanMs;
    EXPECT_NEAR (b->handles[2].x, ms, pixel);
    EXPECT_NEAR (real (processor, "smpLength"), ms, pixel);
    b->mouseUp (mouseAt (*b, start));
}

TEST_F (Envelope, TheEarlierHandleWinsWhenTwoAreClose)
{
    setReal (processor, "smpDecay", 5.0f);
    setReal (processor, "smpSustain", 100.0f);
    auto b = make (EnvelopeView::layerB, 400, 240);
    const auto attack = at (*b, 0), decay = at (*b, 1);
    ASSERT_LT (attack.getDistanceFrom (decay), 10.0f);
    EXPECT_EQ (b->handleAt ((attack + decay) / 2.0f), 0);
    EXPECT_EQ (b->handleAt (decay + juce::Point<float> (19.0f, 0.0f)), 1) << "only the decay handle is within 20 px";
    EXPECT_EQ (b->handleAt (decay + juce::Point<float> (40.0f, 0.0f)), -1);
}

TEST_F (Envelope, HoverShowsThePointingHand)
{
    auto a = make (EnvelopeView::layerA, 400, 240);
    a->mouseMove (mouseAt (*a, at (*a, 0) + juce::Point<float> (5.0f, 5.0f)));
    EXPECT_EQ (a->hoverHandle, 0);
    EXPECT_EQ (a->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    a->mouseExit (mouseAt (*a, { 0.0f, 0.0f }));
    EXPECT_EQ (a->hoverHandle, -1);
    EXPECT_EQ (a->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (Envelope, DraggingBeforeThePlotIsKnownDoesNothing)
{
    auto a = make (EnvelopeView::layerA);
    a->setSize (400, 240); // never painted
    a->mouseDown (mouseAt (*a, { 0.0f, 0.0f }));
    ASSERT_EQ (a->dragHandle, 0) << "every handle sits at the origin before a paint";
    a->mouseDrag (mouseAt (*a, { 200.0f, 50.0f }, {}, 1, { 0.0f, 0.0f }));
    EXPECT_FLOAT_EQ (real (processor, "decay"), 80.0f);
    a->mouseUp (mouseAt (*a, { 200.0f, 50.0f }));
}
