// The FX bar: its layout as it narrows, the hit boundaries of dots and captions, the stage switch as one
// undoable gesture, the view changes with their callbacks, and the arrow keys.
#include <gtest/gtest.h>
#include <cmath>

#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/views/FxBar.h"
#include "ui/views/ViewEvents.h"

namespace
{
using koband::FxBar;
using Hit = FxBar::Hit;
using viewtest::click;

// Both arrays share one index: entry i names chip i and the parameter behind it. The same i is the
// bit in onBits and the argument of onStage, so reordering one array means reordering the other
// and the indices used in the tests.
const juce::StringArray stageNames { "Heat", "Grit", "Sculpt", "Sweep", "Press", "Motion", "Relay", "Space" };
const juce::StringArray stageIds { "fxHeatOn", "fxGritOn", "fxSculptOn", "fxSweepOn",
                                   "fxPressOn", "fxMotionOn", "fxRelayOn", "fxSpaceOn" };

// Counts notifications from the processor whatever parameter they concern. A begin count of 1
// after a click therefore also shows that no second parameter was given a gesture.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int changes = 0, begins = 0, ends = 0;
};

// One processor with a bar attached, and a log of the bar's callbacks. All three callbacks append
// to the same list, so comparing the joined list checks their order as well as their number. They
// capture this, so the fixture must stay where it was built.
struct Fixture
{
    Fixture (int width = 1200)
    {
        bar.setSize (width, 40);
        bar.onViewChange = [this] (FxBar::View v) { calls.add (v == FxBar::View::fx ? "view:fx" : "view:sound"); };
        bar.onChange = [this] { calls.add ("change"); };
        bar.onStage = [this] (int i) { calls.add ("stage:" + juce::String (i)); };
    }

    // A point given as an offset from chip i's top left corner. The default dy is half the chip's
    // 26 px height. Chip i must be placed at the current width, since a dropped chip has an empty
    // rectangle.
    juce::Point<float> chipPoint (int i, float dx, float dy = 13.0f) const
    {
        const auto chip = bar.computeLayout().chips[(size_t) i];
        return { chip.getX() + dx, chip.getY() + dy };
    }

    // getValue is normalised to 0..1, so 0.5 separates off from on. The result is dereferenced
    // unchecked: pass only ids that exist.
    bool on (const juce::String& id) { return processor.apvts.getParameter (id)->getValue() > 0.5f; }

    // Members are built in this order and destroyed in reverse: the test home is in place before
    // the processor exists, and the processor outlives the bar that was given its apvts.
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    FxBar bar { stageNames, stageIds, processor.apvts };
    juce::StringArray calls;
};

// Counts the chips that have a rectangle. Dropped chips stay in the vector as empty entries, so
// its size says nothing about how many fit.
int placedChips (const FxBar::Layout& layout)
{
    int n = 0;
    for (const auto& c : layout.chips)
        n += c.isEmpty() ? 0 : 1;
    return n;
}
} // namespace

TEST (FxBar, LaysOutTheSwitchTheChipsAndTheHint)
{
    Fixture f (1400);
    const auto layout = f.bar.computeLayout();

    // The expected width is computed from the same font the switch uses, so it holds for whatever
    // text widths the platform gives. Each caption is rounded up and gets 24 px, and 6 px are
    // added once for the whole switch.
    const auto navFont = Fonts::forRole (pelto::controls::type::segmentNav, 0.0f);
    const float sw = std::ceil (6.0f + std::ceil (pelto::controls::textWidth (navFont, "SOUND")) + 24.0f
                                + std::ceil (pelto::controls::textWidth (navFont, "FX")) + 24.0f);
    EXPECT_EQ (layout.segments, juce::Rectangle<float> (9.0f, 6.0f, sw, 28.0f));

    // The switch starts at 9 and is followed by an 18 px gap, so the first chip starts at 9 + sw +
    // 18 = sw + 27. The same gap separates the chips.
    float x = sw + 27.0f;
    ASSERT_EQ (layout.chips.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        const float cw = FxBar::textW (stageNames[i]) + 34.0f;
        EXPECT_EQ (layout.chips[(size_t) i], juce::Rectangle<float> (x, 7.0f, cw, 26.0f)) << i;
        x += cw + 18.0f;
    }

    // The hint is anchored to the right edge, ending 9 px before it: at 1391 in this 1400 px bar.
    // Switch, chips and hint all centre on y = 20, half of the bar's height.
    const float hw = pelto::controls::textWidth (Fonts::forRole (pelto::tokens::type::hint, 0.0f), FxBar::hintText) + 2.0f;
    EXPECT_EQ (layout.hint, juce::Rectangle<float> (1400.0f - 9.0f - hw, 12.0f, hw, 16.0f));
    EXPECT_EQ (FxBar::hintText, juce::String::fromUTF8 ("Stage name opens it \xc2\xb7 dot bypasses it"));
}

TEST (FxBar, NarrowingDropsTheHintFirstThenChipsFromTheRight)
{
    Fixture f;
    // Both values carry over from the wider bar of the previous step, which lets the loop check
    // that shrinking never brings a chip or the hint back.
    int lastChips = 8;
    bool hintGone = false, sawAllChipsWithoutHint = false;
    for (int width = 1400; width >= 60; width -= 4)
    {
        f.bar.setSize (width, 40);
        const auto layout = f.bar.computeLayout();
        const int chips = placedChips (layout);
        const bool hint = ! layout.hint.isEmpty();

        EXPECT_FALSE (hint && hintGone) << width; // once gone, it stays gone
        hintGone = hintGone || ! hint;
        if (chips < 8)
            EXPECT_FALSE (hint) << width;         // the hint goes before any chip
        // Without this flag the test would also pass if the hint and the last chip vanished in the
        // same step. It demands at least one width where all eight chips stand without the hint.
        sawAllChipsWithoutHint = sawAllChipsWithoutHint || (chips == 8 && ! hint);
        EXPECT_LE (chips, lastChips) << width;
        lastChips = chips;

        // Placed chips are a prefix, inside the bar; dropped ones are empty and cannot be hit.
        for (int i = 0; i < 8; ++i)
        {
            const auto& chip = layout.chips[(size_t) i];
            EXPECT_EQ (chip.isEmpty(), i >= chips) << width << " #" << i;
            if (! chip.isEmpty())
                EXPECT_LE (chip.getRight(), (float) width - 9.0f);
        }
        if (chips < 8)
        {
            // With no chips left there is no previous one, and index chips - 1 would be out of
            // range. The conditional yields a temporary, whose life the const reference extends to
            // the end of the block.
            const auto& previous = chips > 0 ? layout.chips[(size_t) chips - 1] : juce::Rectangle<float>();
            // Where the first dropped chip would have started: 18 px after the last placed chip,
            // or after the switch if none is left. Probing 30 px further in lands where its
            // caption would be, which must not answer.
            const float nextX = chips > 0 ? previous.getRight() + 18.0f : layout.segments.getRight() + 18.0f;
            EXPECT_EQ (f.bar.hitTestParts ({ nextX + 30.0f, 20.0f }).kind, Hit::none) << width;
        }
    }
    EXPECT_TRUE (sawAllChipsWithoutHint);
    EXPECT_EQ (lastChips, 0);
}

// Boundaries are half-open: the left and top edges belong to the area, the right and bottom ones
// do not. Pairs of points 0.01 px apart pin each side.
TEST (FxBar, HitsDotsAndCaptionsWithinTheirMargins)
{
    Fixture f;
    const auto chip = f.bar.computeLayout().chips[2];
    const float x = chip.getX(), y = chip.getY(), r = chip.getRight(), b = chip.getBottom();
    struct Case
    {
        juce::Point<float> p;
        Hit hit;
    };
    // The dot answers from x - 3 up to x + 20.5, and the caption from there up to r + 3.
    // Vertically the margin is 7 px, so a chip from 7 to 33 answers from 0 to 40, the bar's whole
    // height. Between neighbours 18 px apart, the two 3 px margins leave 12 px that hit nothing.
    // An empty {} is the default Hit, expected for a miss.
    const Case cases[] = {
        { { x + 5.0f, y + 13.0f }, { Hit::bypassDot, 2 } },
        { { x - 3.0f, y + 13.0f }, { Hit::bypassDot, 2 } },
        { { x - 3.01f, y + 13.0f }, {} },
        { { x + 20.49f, y + 13.0f }, { Hit::bypassDot, 2 } },
        { { x + 20.5f, y + 13.0f }, { Hit::stageName, 2 } },
        { { r + 2.99f, y + 13.0f }, { Hit::stageName, 2 } },
        { { r + 3.0f, y + 13.0f }, {} },
        { { x + 30.0f, y - 7.0f }, { Hit::stageName, 2 } },
        { { x + 30.0f, y - 7.01f }, {} },
        { { x + 30.0f, b + 6.99f }, { Hit::stageName, 2 } },
        { { x + 30.0f, b + 7.0f }, {} },
    };
    for (const auto& c : cases)
    {
        const auto h = f.bar.hitTestParts (c.p);
        EXPECT_TRUE (h == c.hit) << c.p.toString() << " gave " << h.kind << "/" << h.index;
    }

    // The switch's two segments.
    const auto seg = f.bar.computeLayout().segments;
    EXPECT_TRUE (f.bar.hitTestParts ({ seg.getX() + 10.0f, seg.getCentreY() }) == (Hit { Hit::segment, 0 }));
    EXPECT_TRUE (f.bar.hitTestParts ({ seg.getRight() - 6.0f, seg.getCentreY() }) == (Hit { Hit::segment, 1 }));
}

TEST (FxBar, ADotClickTurnsItsStageOnOrOffAsOneGesture)
{
    Fixture f;
    GestureCounter gestures;
    f.processor.addListener (&gestures);
    ASSERT_FALSE (f.on ("fxSculptOn"));
    ASSERT_EQ (f.bar.onBits, 0);

    // 8 px into chip 2 is inside the dot's area, which ends at 20.5. The mouse has to move there
    // first, because the tooltip describes the part under the pointer.
    const auto dot = f.chipPoint (2, 8.0f);
    f.bar.mouseMove (viewtest::mouseAt (f.bar, dot));
    EXPECT_EQ (f.bar.getTooltip(), "Turn on Sculpt");

    // Each press opens an undo transaction, as the editor does.
    auto& undo = f.processor.undoManager;
    undo.beginNewTransaction();
    click (f.bar, dot);
    // Undo works on the parameter tree, which receives parameter changes with a delay. Flushing
    // now puts this click into the transaction opened above, before the next one begins.
    f.processor.flushParameterTree();
    EXPECT_TRUE (f.on ("fxSculptOn"));
    EXPECT_EQ (f.bar.onBits, 1 << 2);
    EXPECT_EQ (f.bar.getTooltip(), "Bypass Sculpt"); // at once, without moving the mouse
    // Begin and end must stay paired, one pair per click, so that a host records the switch as one
    // complete edit.
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    undo.beginNewTransaction();
    click (f.bar, dot);
    f.processor.flushParameterTree();
    EXPECT_FALSE (f.on ("fxSculptOn"));
    EXPECT_EQ (f.bar.onBits, 0);
    EXPECT_EQ (f.bar.getTooltip(), "Turn on Sculpt");
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    // A dot only flips its parameter. It neither changes the view nor opens the stage, so no
    // callback may have run.
    EXPECT_TRUE (f.calls.isEmpty());

    // Two separate edits in the undo history.
    EXPECT_TRUE (undo.undo());
    // The first undo takes back only the second click, so the stage is on again. The second undo
    // takes back the first click, and redo reapplies that one alone.
    EXPECT_TRUE (f.on ("fxSculptOn"));
    EXPECT_TRUE (undo.undo());
    EXPECT_FALSE (f.on ("fxSculptOn"));
    EXPECT_TRUE (undo.redo());
    EXPECT_TRUE (f.on ("fxSculptOn"));

    // A right-click, or a release outside the bar, changes nothing.
    click (f.bar, dot, viewtest::rightButton);
    f.bar.mouseDown (viewtest::mouseAt (f.bar, dot));
    // The bar is 40 px high, so y = 45 is below it although x is still over the dot. The press
    // alone must not have switched anything either.
    f.bar.mouseUp (viewtest::mouseAt (f.bar, { dot.x, 45.0f }, dot));
    EXPECT_TRUE (f.on ("fxSculptOn"));
    // Still the two gestures from the clicks: the undo and redo steps above add none, nor do the
    // two rejected presses.
    EXPECT_EQ (gestures.begins, 2);
    // The counter is declared after the fixture and so is destroyed before it. Removing it here
    // keeps the processor from holding a pointer to a dead listener.
    f.processor.removeListener (&gestures);
}

// A caption click opens a stage, which belongs to the FX view. From the sound view the switch must
// be reported before the stage, so a listener is already showing FX when onStage arrives.
TEST (FxBar, ACaptionOpensItsStageSwitchingToFxFirst)
{
    struct Case
    {
        FxBar::View startView;
        const char* click; // "caption", "fx", "sound", "right-fx"
        const char* calls;
        FxBar::View endView;
    };
    // onViewChange and onChange come as a pair, and only when the view really changes: clicking
    // the segment that is already active gives an empty list.
    const Case cases[] = {
        { FxBar::View::sound, "caption", "view:fx,change,stage:4", FxBar::View::fx },
        { FxBar::View::fx, "caption", "stage:4", FxBar::View::fx },
        { FxBar::View::fx, "fx", "", FxBar::View::fx },
        { FxBar::View::sound, "fx", "view:fx,change", FxBar::View::fx },
        { FxBar::View::fx, "sound", "view:sound,change", FxBar::View::sound },
        { FxBar::View::sound, "right-fx", "", FxBar::View::sound },
    };
    for (const auto& c : cases)
    {
        Fixture f;
        // Written directly to the member, so the starting view leaves no entry in the call log.
        f.bar.view = c.startView;
        const auto seg = f.bar.computeLayout().segments;
        const juce::String what (c.click);
        // 30 px into the chip is past the dot's limit of 20.5, so this hits the caption of stage
        // 4.
        if (what == "caption")
            click (f.bar, f.chipPoint (4, 30.0f));
        else if (what == "fx")
            click (f.bar, { seg.getRight() - 8.0f, seg.getCentreY() });
        else if (what == "sound")
            click (f.bar, { seg.getX() + 12.0f, seg.getCentreY() });
        else
            click (f.bar, { seg.getRight() - 8.0f, seg.getCentreY() }, viewtest::rightButton);

        EXPECT_EQ (f.calls.joinIntoString (","), c.calls) << c.click;
        EXPECT_EQ (f.bar.view, c.endView) << c.click;
        if (what == "caption")
            EXPECT_EQ (f.bar.selectedStage, 4);
    }
}

// Right means FX and left means sound, without wrapping round. The return value tells whether the
// key was used, so an unused key can go on to other handlers.
TEST (FxBar, ArrowKeysSwitchTheView)
{
    struct Case
    {
        FxBar::View startView;
        int key;
        juce::ModifierKeys mods;
        bool used;
        const char* calls;
    };
    // An arrow towards the view already shown is still used up but calls nothing. With shift, ctrl
    // or alt held, the same arrow is refused and the view stays.
    const Case cases[] = {
        { FxBar::View::sound, juce::KeyPress::rightKey, {}, true, "view:fx,change" },
        { FxBar::View::fx, juce::KeyPress::rightKey, {}, true, "" },
        { FxBar::View::fx, juce::KeyPress::leftKey, {}, true, "view:sound,change" },
        { FxBar::View::sound, juce::KeyPress::leftKey, {}, true, "" },
        { FxBar::View::sound, juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, false, "" },
        { FxBar::View::sound, juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, false, "" },
        { FxBar::View::sound, juce::KeyPress::rightKey, juce::ModifierKeys::altModifier, false, "" },
        { FxBar::View::sound, juce::KeyPress::upKey, {}, false, "" },
        { FxBar::View::sound, 'x', {}, false, "" },
    };
    for (const auto& c : cases)
    {
        Fixture f;
        f.bar.view = c.startView;
        EXPECT_EQ (f.bar.keyPressed (viewtest::key (c.key, c.mods)), c.used) << c.key;
        EXPECT_EQ (f.calls.joinIntoString (","), c.calls) << c.key;
    }
}

// The second id matches no parameter, for which getParameter returns null. The bar must still lay
// out, hover and click that stage without using the missing parameter.
TEST (FxBar, AStageWithoutAParameterIsOffAndInert)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    // Set before the bar is built, so bit 0 can only come from the bar reading the state itself
    // and not from a later change.
    processor.apvts.getParameter ("fxHeatOn")->setValueNotifyingHost (1.0f);
    FxBar bar ({ "Heat", "Nowhere" }, { "fxHeatOn", "noSuchParameter" }, processor.apvts);
    bar.setSize (800, 40);
    EXPECT_EQ (bar.onBits, 1); // read from the tree at construction

    const auto chip = bar.computeLayout().chips[1];
    const juce::Point<float> dot (chip.getX() + 8.0f, chip.getCentreY());
    bar.mouseMove (viewtest::mouseAt (bar, dot));
    // The stage counts as off, so it gets the same tooltip and hand cursor as any other stage that
    // is off.
    EXPECT_EQ (bar.getTooltip(), "Turn on Nowhere");
    EXPECT_TRUE (bar.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    click (bar, dot);
    // Bit 1 stays clear after the click, and bit 0, which belongs to the other stage, is
    // untouched.
    EXPECT_EQ (bar.onBits, 1);

    bar.mouseExit (viewtest::mouseAt (bar, { -1.0f, -1.0f }));
    // Leaving the bar must clear the hovered part, otherwise its tooltip and hand cursor would
    // remain.
    EXPECT_EQ (bar.getTooltip(), "");
    EXPECT_TRUE (bar.getMouseCursor() == juce::MouseCursor::NormalCursor);
}
