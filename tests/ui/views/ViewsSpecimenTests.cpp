/*
 * Builds one tall picture out of live components put into chosen states, and saves it as a PNG for
 * a person to judge. Each envelope pane gets a processor of its own: parameters first, then the
 * view, then its renders, then the forced state, and only then is it painted onto the sheet.
 * Meters and slots are plainer, their fields filled by hand before painting. Positions are fixed
 * numbers worked out from component sizes, so a changed size or an added entry means checking the
 * arithmetic of its card.
 */
#include <gtest/gtest.h>

#include "engine/SampleLoader.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include "tests/ui/SpecimenSheet.h"
#include "tests/ui/views/ViewTestSupport.h"
#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"
#include "ui/views/EdgeMeter.h"
#include "ui/views/EnvelopeView.h"
#include "ui/views/SampleSlot.h"

// Paints every state of the envelope panes, the edge meters and the sample slot into
// build/test/specimen-views.png, in the look sheet's manner, for a person to look at.
namespace
{
using testsupport::setReal;
namespace role = pelto::tokens::type;

// Forwards to the sheet's own text drawing; what it adds is the default justification, centred on
// the left.
void text (juce::Graphics& g, const pelto::tokens::TypeRole& r, const juce::String& s, juce::Rectangle<float> area,
           juce::Justification j = juce::Justification::centredLeft)
{
    specimen::text (g, r, s, area, j);
}

using specimen::card;

// A component painted at a place on the sheet, as inside its parent.
void place (juce::Graphics& g, juce::Component& c, float x, float y, const juce::String& caption = {})
{
    {
        // The saved state ends with this inner block, so the moved origin and the narrowed clip
        // are gone when the caption is drawn in sheet coordinates.
        juce::Graphics::ScopedSaveState saved (g);
        // The position is cut to whole pixels, so a fractional x or y never blurs the component's
        // edges.
        g.setOrigin ({ (int) x, (int) y });
        // Keeps a component from painting over its neighbours, as the bounds of a parent's child
        // would.
        g.reduceClipRegion (c.getLocalBounds());
        c.paintEntireComponent (g, true);
    }
    // A caption gets at least 120 px, since a 44 px meter is too narrow for its words. Such a wide
    // box is not centred under the component, so the text starts at its left edge instead.
    if (caption.isNotEmpty())
        text (g, role::hint, caption, { x, y + (float) c.getHeight() + 4.0f, (float) std::max (c.getWidth(), 120), 14.0f },
              c.getWidth() < 120 ? juce::Justification::centredLeft : juce::Justification::centred);
}

// One pane with its own processor, refreshed as the editor's timer would.
struct Pane
{
    // Member order matters here: the view is given the processor and a pointer to the whole-hit
    // preview, and being declared last it is destroyed first.
    testsupport::ScopedTestHome& home;
    KobandAudioProcessor processor;
    WaveformPreview whole;
    std::unique_ptr<EnvelopeView> view;

    Pane (testsupport::ScopedTestHome& h, EnvelopeView::Layer layer, const std::function<void (KobandAudioProcessor&)>& setup)
        : home (h)
    {
        // Parameters and sample are in place before the view is built, so its first paint already
        // belongs to the wanted state.
        setup (processor);
        view = std::make_unique<EnvelopeView> (processor, layer, &whole);
        // 584 by 224 fits the sheet's grid of 604 by 248: 20 px between columns, and 24 px below
        // each pane for the 4 px gap and 14 px caption.
        view->setSize (584, 224);
        (void) viewtest::painted (*view);
        koband::SampleData::Ptr sample;
        {
            // The lock covers just the copy of the counted pointer. The copy then keeps the sample
            // alive through the render, which runs with the lock released.
            const juce::ScopedLock lock (processor.sampleMutex);
            sample = processor.currentSample;
        }
        // Has to come before the view's refresh below, which draws its outline from this finished
        // render.
        viewtest::renderNow (whole, processor.apvts, sample, processor.sampleVersion.load());
        viewtest::refreshShown (*view); // shows its own render and sees the whole hit's
        (void) viewtest::painted (*view);
    }
};

koband::SampleData::Ptr hitSample()
{
    // A bright, noisy one-shot with a short ring: 0.6 s at 48 kHz.
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = 48000.0;
    s->buffer.setSize (1, 28800);
    // A fixed seed gives the same noise on every run, so two sheets can be compared.
    juce::Random rng (11);
    float lp = 0.0f;
    for (int i = 0; i < 28800; ++i)
    {
        const float t = (float) i / 48000.0f;
        // White noise between -1 and 1 through a one-pole low-pass: each sample moves 35 % of the
        // way to the new value, which takes off some of the harshness.
        lp += 0.35f * ((rng.nextFloat() * 2.0f - 1.0f) - lp);
        const float ring = 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 3100.0f * t);
        // The decay leaves about 0.5 % at 0.6 s (e to the -5.4). The last factor ramps up over the
        // first 0.5 ms, 24 samples, so the hit starts without a click.
        s->buffer.setSample (0, i, (lp * 1.6f + ring) * std::exp (-9.0f * t) * std::min (1.0f, t * 2000.0f));
    }
    s->path = "/samples/Closed Hat 03.wav";
    return s;
}

void shapedSampleEnvelope (KobandAudioProcessor& p)
{
    setReal (p, "smpDecay", 120.0f);
    setReal (p, "smpSustain", 45.0f);
    setReal (p, "smpLength", 320.0f);
    setReal (p, "smpRelease", 80.0f);
    viewtest::load (p, hitSample(), "Closed Hat 03.wav");
}

juce::Image paintSpecimen (testsupport::ScopedTestHome& home)
{
    constexpr int W = 1280, H = 1544;
    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);

    specimen::backdrop (g, W, H, "Views specimen: envelope panes, edge meters and the sample slot");

    // Envelope panes, two columns of four.
    {
        // Four rows need 40 + 4 * 248 = 1032 px of the card's 1040, and two columns need 20 + 604
        // + 584 = 1208 of its 1232. A fifth row would need a taller card and sheet.
        const juce::Rectangle<float> area (24, 70, 1232, 1040);
        card (g, area, "Envelope panes");
        auto noSetup = [] (KobandAudioProcessor&) {};
        auto everyOutline = [] (KobandAudioProcessor& p)
        {
            shapedSampleEnvelope (p);
            setReal (p, "fxSpaceOn", 1.0f);
            setReal (p, "fxSpaceMix", 35.0f);
        };

        // The two callbacks run at different times: setup inside the pane's constructor before the
        // view exists, state on the finished view after its renders are shown.
        struct Entry
        {
            EnvelopeView::Layer layer;
            std::function<void (KobandAudioProcessor&)> setup;
            std::function<void (EnvelopeView&)> state;
            const char* caption;
        };
        const Entry entries[] = {
            { EnvelopeView::layerA, noSetup, [] (EnvelopeView&) {}, "Layer A, defaults" },
            { EnvelopeView::layerB, shapedSampleEnvelope, [] (EnvelopeView&) {}, "Layer B with a sample" },
            { EnvelopeView::layerA, [] (KobandAudioProcessor& p) { setReal (p, "layerMix", 100.0f); }, [] (EnvelopeView&) {},
              "Layer A mixed out: silent" },
            { EnvelopeView::layerB, noSetup, [] (EnvelopeView& v) { v.hoverHandle = 0; },
              "Layer B, no sample loaded; Attack hovered, its pill with a leader" },
            { EnvelopeView::layerA, [] (KobandAudioProcessor& p) { setReal (p, "decay", 260.0f); setReal (p, "fxSpaceOn", 1.0f); setReal (p, "fxSpaceMix", 40.0f); },
              [] (EnvelopeView& v)
              {
                  // A raised hit counter stands for a new hit; the five refreshes after it take
                  // the place of timer ticks and carry the playhead into the hit.
                  v.processor.hitCounter.fetch_add (1);
                  for (int i = 0; i < 5; ++i)
                      v.refresh();
              },
              "Layer A, playhead mid-hit, the whole hit's outline with Space" },
            { EnvelopeView::layerB, shapedSampleEnvelope, [] (EnvelopeView& v) { v.dragOver = true; }, "Layer B, a file dragged over" },
            { EnvelopeView::layerA, [] (KobandAudioProcessor& p) { setReal (p, "layerMix", 80.0f); },
              [] (EnvelopeView& v) { v.hoverHandle = 0; }, "Layer A at 40 % weight, decay handle hovered" },
            { EnvelopeView::layerB, everyOutline,
              [] (EnvelopeView& v)
              {
                  // Hover, drag and selection are set directly to the same handle, with no mouse
                  // events, so the picture holds all three at once.
                  v.hoverHandle = 1;
                  v.dragHandle = 1;
                  v.selectedHandle = 1;
              },
              "Layer B, dragging Decay / Sus (guide, halo, pill)" },
        };

        int index = 0;
        for (const auto& e : entries)
        {
            // A new pane for each entry keeps one entry's parameters out of the next. It lives
            // until the end of the loop body, past the painting.
            Pane pane (home, e.layer, e.setup);
            e.state (*pane.view);
            // Entries fill the grid row by row. Entry 5 goes to column 1, row 2: x = 24 + 20 + 604
            // = 648 and y = 70 + 40 + 496 = 606.
            const float x = area.getX() + 20.0f + (float) (index % 2) * 604.0f;
            const float y = area.getY() + 40.0f + (float) (index / 2) * 248.0f;
            place (g, *pane.view, x, y, e.caption);
            ++index;
        }
    }

    // Edge meters at silence, -3 dBFS and clipping.
    {
        const juce::Rectangle<float> area (24, 1122, 560, 398);
        card (g, area, "Edge meters");
        struct Level
        {
            const char* caption;
            float peak, rms;
        };
        // Peaks are linear gains: -3 dBFS is 10 to the power -3/20, or 0.7079, and 1.25 lies above
        // full scale.
        const Level levels[] = { { "silence", 0.0f, 0.0f }, { "-3 dBFS", 0.7079f, 0.32f }, { "clipping", 1.25f, 0.62f } };
        // Runs on across both names, so the six meters form one row: the last ends at 30 + 5 * 86
        // + 44 = 504 of the card's 560 px.
        float x = area.getX() + 30.0f;
        for (const auto* name : { "VOICE", "OUT" })
        {
            for (const auto& l : levels)
            {
                LevelMeter m;
                m.peakL = l.peak;
                // The right channel is a little lower so the two bars can be told apart; at the
                // clipping level it is 1.075, still over full scale.
                m.peakR = l.peak * 0.86f;
                m.rmsL = l.rms;
                m.rmsR = l.rms * 0.9f;
                EdgeMeter meter (m, name);
                meter.setSize (44, 270);
                meter.refresh();
                place (g, meter, x, area.getY() + 40.0f, l.caption);
                x += 86.0f;
            }
        }
    }

    // The sample slot in each state.
    {
        const juce::Rectangle<float> area (596, 1122, 660, 398);
        card (g, area, "Sample slot");
        struct Slot
        {
            const char* caption;
            const char* name;
            juce::String message;
            const char* duration;
            bool error, hover, clearHover, dragOver;
            // Has a default, so the entries that show no problem can leave it out.
            juce::String problem = {};
        };
        // The warning takes its text from the loader itself, so the sheet shows the wording users
        // get.
        const Slot slots[] = {
            { "empty", "", {}, "", false, false, false, false },
            { "loaded", "Closed Hat 03.wav", {}, "0.60 s", false, false, false, false },
            { "loaded, hovered cross", "Closed Hat 03.wav", {}, "0.60 s", false, true, true, false },
            { "warning", "Long Crash.wav", koband::SampleLoader::truncationNotice ("Long Crash.wav"), "10.00 s", false, false, false, false },
            { "error", "Ride.wav", "Ride.wav could not be found - it may have been moved or renamed.", "", true, false, false, false },
            { "empty, hovered", "", {}, "", false, true, false, false },
            { "a file dragged over", "", {}, "", false, false, false, true },
            { "the sound not kept", "Closed Hat 03.wav", {}, "0.60 s", false, false, false, false,
              "Couldn't keep the sound: no space left on device (~/.config/Plinq.settings)" },
        };
        float y = area.getY() + 38.0f;
        for (const auto& s : slots)
        {
            SampleSlot slot;
            slot.setSize (440, 40);
            slot.sampleName = s.name;
            slot.message = s.message;
            slot.duration = s.duration;
            slot.isError = s.error;
            slot.hover = s.hover;
            slot.clearHover = s.clearHover;
            slot.dragOver = s.dragOver;
            slot.problem = s.problem;
            // No caption is passed: rows are 44 px apart for 40 px slots, which leaves no room
            // below. It is drawn to the right instead, 16 px past the slot's edge.
            place (g, slot, area.getX() + 20.0f, y);
            text (g, role::hint, s.caption, { area.getX() + 476.0f, y, 170.0f, 40.0f });
            y += 44.0f;
        }
    }

    return image;
}
} // namespace

TEST (ViewsSpecimen, WritesTheSpecimenSheet)
{
    // Created before the sheet is painted, so the test home is in place while each pane's
    // processor is built and used.
    testsupport::ScopedTestHome home;
    specimen::write (paintSpecimen (home), "specimen-views.png");
}
