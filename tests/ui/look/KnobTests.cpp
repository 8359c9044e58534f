#include <gtest/gtest.h>

#include "tests/ui/look/ControlTestSupport.h"
#include "tests/ui/look/PixelProbe.h"
#include "ui/look/Controls.h"
#include "ui/look/Knob.h"

using namespace controltest;

namespace
{
struct KnobFixture
{
    Tree tree;
    juce::Component host;
    std::unique_ptr<Knob> knob;

    explicit KnobFixture (const juce::String& id, const juce::String& lowEnd = {}, const juce::String& highEnd = {},
                          int w = 100, int h = 90)
    {
        host.setBounds (0, 0, 400, 300);
        knob = std::make_unique<Knob> (tree.apvts, id, "Label", lowEnd, highEnd, Theme::accent);
        knob->setBounds (100, 100, w, h);
        host.addAndMakeVisible (*knob);
    }

    // Dispatches a mouse event on the dial as JUCE does: the dial first, then the knob listening to it.
    void press (juce::Point<float> p, juce::ModifierKeys mods = left)
    {
        auto e = mouse (knob->dial, p, mods);
        knob->dial.mouseDown (e);
        knob->mouseDown (e);
    }
    void drag (juce::Point<float> p, juce::Point<float> from, juce::ModifierKeys mods = left)
    {
        auto e = mouse (knob->dial, p, mods, 1, from);
        knob->dial.mouseDrag (e);
    }
    void release (juce::Point<float> p, juce::Point<float> from, juce::ModifierKeys mods = left)
    {
        auto e = mouse (knob->dial, p, mods, 1, from);
        knob->dial.mouseUp (e);
        knob->mouseUp (e);
    }
};

juce::Rectangle<float> f (int x, int y, int w, int h)
{
    return juce::Rectangle<int> (x, y, w, h).toFloat();
}
} // namespace

TEST (Knob, CardLayoutBySize)
{
    struct Case
    {
        int w, h, ends;
        juce::Rectangle<int> dial, dialBounds;
        juce::Rectangle<float> value, label;
    };
    const Case cases[] = {
        // The worked example: the content needs 78 px; 12 px extra go above the dial.
        { 100, 90, 0, { 29, 15, 42, 42 }, { 23, 9, 54, 54 }, f (0, 60, 100, 15), f (0, 76, 100, 14) },
        { 100, 78, 0, { 29, 3, 42, 42 }, { 23, -3, 54, 54 }, f (0, 48, 100, 15), f (0, 64, 100, 14) },
        // Narrow: the dial takes the width.
        { 36, 90, 0, { 0, 18, 36, 36 }, { -6, 12, 48, 48 }, f (0, 60, 36, 15), f (0, 76, 36, 14) },
        // Short: a 2 px value row and no label row.
        { 100, 50, 0, { 29, 3, 42, 42 }, { 23, -3, 54, 54 }, f (0, 48, 100, 2), f (0, 50, 100, 0) },
        // Tall: the extra height goes above the dial, the rows stay at the bottom.
        { 80, 140, 0, { 19, 65, 42, 42 }, { 13, 59, 54, 54 }, f (0, 110, 80, 15), f (0, 126, 80, 14) },
    };
    for (const auto& c : cases)
    {
        const auto l = Knob::layoutFor (c.w, c.h, c.ends);
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        EXPECT_EQ (l.dialArea, c.dial);
        EXPECT_EQ (l.dialBounds, c.dialBounds);
        EXPECT_EQ (l.valueArea, c.value);
        EXPECT_EQ (l.labelArea, c.label);
        EXPECT_EQ (l.editorBounds, (juce::Rectangle<int> (-1, (int) c.value.getY() - 2, c.w + 2, (int) c.value.getHeight() + 4)));
    }

    // The end columns sit 3 px beside the dial, level with its lowest 12 px; range fields fill them.
    const auto l = Knob::layoutFor (100, 90, 24);
    EXPECT_EQ (l.endsArea, (juce::Rectangle<float> (2.0f, 45.0f, 96.0f, 12.0f)));
    EXPECT_EQ (l.lowField, (juce::Rectangle<int> (2, 43, 24, 14)));
    EXPECT_EQ (l.highField, (juce::Rectangle<int> (74, 43, 24, 14)));
    const auto [left, right] = Knob::endColumns (l.endsArea, 24);
    EXPECT_EQ (left, (juce::Rectangle<float> (2.0f, 45.0f, 24.0f, 12.0f)));
    EXPECT_EQ (right, (juce::Rectangle<float> (74.0f, 45.0f, 24.0f, 12.0f)));
    // Columns wider than the row are cut to what remains.
    const auto [l2, r2] = Knob::endColumns ({ 0.0f, 0.0f, 30.0f, 12.0f }, 20);
    EXPECT_FLOAT_EQ (l2.getWidth(), 20.0f);
    EXPECT_FLOAT_EQ (r2.getWidth(), 10.0f);
    EXPECT_FLOAT_EQ (r2.getX(), 20.0f);
}

TEST (Knob, AppliesTheLayoutToItsDialAndRepaintsOnlyTheValueRow)
{
    KnobFixture k ("tune");
    EXPECT_EQ (k.knob->dialArea, (juce::Rectangle<int> (29, 15, 42, 42)));
    EXPECT_EQ (k.knob->dial.getBounds(), (juce::Rectangle<int> (23, 9, 54, 54)));
    EXPECT_EQ (k.knob->dial.diameter, 42);
    EXPECT_EQ (k.knob->valueRepaintArea(), (juce::Rectangle<int> (0, 60, 100, 15)));

    k.knob->setBounds (0, 0, 60, 90);
    EXPECT_EQ (k.knob->valueRepaintArea(), (juce::Rectangle<int> (0, 60, 60, 15)));

    // Clicks in the dial component's glow margin reach the knob, not the dial.
    k.knob->setBounds (0, 0, 100, 90);
    EXPECT_EQ (k.knob->getComponentAt (50, 36), &k.knob->dial);
    EXPECT_EQ (k.knob->getComponentAt (25, 36), k.knob.get());
    EXPECT_EQ (k.knob->getComponentAt (50, 59), k.knob.get());
}

TEST (Knob, ArcOriginOnlyForRangesSymmetricAboutZero)
{
    const std::pair<juce::NormalisableRange<float>, float> cases[] = {
        { { -24.0f, 24.0f }, 0.5f },
        { { -20.0f, 60.0f }, 0.0f },
        { { 0.0f, 100.0f }, 0.0f },
        { { -100.0f, 101.0f }, 100.0f / 201.0f }, // within 1 % of the span
        { { -100.0f, 103.0f }, 0.0f },            // beyond it
        { { -95.0f, 95.0f, 0.1f, 0.5f }, juce::NormalisableRange<float> (-95.0f, 95.0f, 0.1f, 0.5f).convertTo0to1 (0.0f) },
    };
    for (const auto& [range, origin] : cases)
        EXPECT_FLOAT_EQ (pelto::lush::arcOriginFor (range), origin) << range.start << ".." << range.end;
}

TEST (Knob, BindsItsDialToTheParameter)
{
    KnobFixture k ("tune");
    auto& dial = k.knob->dial;
    EXPECT_EQ (k.knob->param, &k.tree.param ("tune"));
    EXPECT_EQ (dial.findColour (juce::Slider::rotarySliderFillColourId), Theme::accent);
    EXPECT_DOUBLE_EQ (dial.getMinimum(), -12.0);
    EXPECT_DOUBLE_EQ (dial.getMaximum(), 12.0);
    EXPECT_FLOAT_EQ (dial.arcOrigin, 0.5f);
    EXPECT_TRUE (dial.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (dial.getDoubleClickReturnValue(), 0.0);

    k.tree.set ("tune", 7.5f);
    EXPECT_DOUBLE_EQ (dial.getValue(), 7.5);
    EXPECT_EQ (dial.getTextFromValue (7.5), koband::formatValue (k.tree.param ("tune"), 7.5f));
    const auto parts = pelto::lush::partsOf (dial);
    EXPECT_EQ (parts.number, koband::formatParts (k.tree.param ("tune"), 7.5f).number);
    EXPECT_TRUE (parts.number.startsWith ("+7.5"));
    EXPECT_EQ (parts.unit, "st");

    // A range from -20 to 60 draws its arc from the start of the sweep; the default is the parameter's.
    KnobFixture decay ("decay");
    EXPECT_FLOAT_EQ (decay.knob->dial.arcOrigin, 0.0f);
    EXPECT_DOUBLE_EQ (decay.knob->dial.getDoubleClickReturnValue(), 80.0);

    // A double-click on the dial returns the parameter to its default.
    dial.mouseDoubleClick (mouse (dial, { 27.0f, 27.0f }, left, 2));
    EXPECT_FLOAT_EQ (k.tree.real ("tune"), 0.0f);
}

TEST (Knob, UnknownParameterGivesAnInertKnob)
{
    KnobFixture k ("noSuchParameter", "LOW", "HIGH");
    EXPECT_EQ (k.knob->param, nullptr);
    EXPECT_EQ (k.knob->attachment, nullptr);
    EXPECT_FLOAT_EQ (k.knob->dial.arcOrigin, 0.0f);
    EXPECT_FALSE (k.knob->dial.isDoubleClickReturnEnabled());

    GestureCounter gestures (k.tree.processor);
    k.press ({ 27.0f, 27.0f });
    k.drag ({ 27.0f, 7.0f }, { 27.0f, 27.0f });
    k.release ({ 27.0f, 7.0f }, { 27.0f, 27.0f });
    EXPECT_GT (k.knob->dial.getValue(), k.knob->dial.getMinimum());
    EXPECT_EQ (gestures.begun, 0);
    EXPECT_EQ (gestures.changes, 0);

    // The label and end texts are drawn; the value row stays empty.
    k.knob->setTopLeftPosition (0, 0);
    const auto image = snapshot (*k.knob);
    EXPECT_FALSE (lookprobe::inkBounds (image, juce::Colours::black, 40, { 0, 76, 100, 14 }).isEmpty());
    EXPECT_TRUE (lookprobe::inkBounds (image, juce::Colours::black, 40, { 0, 64, 100, 9 }).isEmpty());
    EXPECT_FALSE (lookprobe::inkBounds (image, juce::Colours::black, 40, k.knob->endsArea.toNearestInt()).isEmpty());
}

TEST (Knob, EndColumnsFollowTheWiderEndText)
{
    KnobFixture k ("tone", "METAL", "NOISE");
    const auto font = Knob::endsFont();
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.06f);
    const int expected = (int) std::ceil (std::max (pelto::controls::textWidth (font, "METAL"),
                                                    pelto::controls::textWidth (font, "NOISE")));
    EXPECT_EQ (k.knob->endsWidth(), expected);
    EXPECT_EQ (k.knob->endsArea, (juce::Rectangle<float> (26.0f - (float) expected, 45.0f, 2.0f * ((float) expected + 3.0f) + 42.0f, 12.0f)));

    KnobFixture plain ("tone");
    EXPECT_EQ (plain.knob->endsWidth(), 0);

    // Range fields take 24 px columns whatever the texts.
    k.knob->attachRange (k.tree.apvts, "pitchBendLo", "pitchBendHi");
    EXPECT_EQ (k.knob->endsWidth(), 24);
    EXPECT_TRUE (k.knob->lowEnd.isEmpty());
    EXPECT_TRUE (k.knob->highEnd.isEmpty());

    // The low end is right-aligned against the dial, the high end left-aligned beside it.
    k.knob->setTopLeftPosition (0, 0);
    KnobFixture ends ("tone", "METAL", "NOISE");
    ends.knob->setTopLeftPosition (0, 0);
    const auto image = snapshot (*ends.knob);
    const auto row = ends.knob->endsArea.toNearestInt();
    const auto leftInk = lookprobe::inkBounds (image, juce::Colours::black, 60, row.withWidth (expected));
    const auto rightInk = lookprobe::inkBounds (image, juce::Colours::black, 60, row.withLeft (row.getRight() - expected));
    ASSERT_FALSE (leftInk.isEmpty());
    ASSERT_FALSE (rightInk.isEmpty());
    EXPECT_GE (leftInk.getRight(), row.getX() + expected - 2);
    EXPECT_LE (rightInk.getX(), row.getRight() - expected + 2);
}

TEST (Knob, DialPressesDragsAndPopupClicks)
{
    KnobFixture k ("tone");
    auto& dial = k.knob->dial;
    GestureCounter gestures (k.tree.processor);
    const juce::Point<float> centre { 27.0f, 27.0f };

    // A plain drag: 280 px for the full range, one gesture.
    k.tree.set ("tone", 50.0f);
    k.press (centre);
    EXPECT_FALSE (dial.popupClick);
    EXPECT_FALSE (dial.fineDrag);
    EXPECT_EQ (dial.getMouseDragSensitivity(), 280);
    k.drag (centre.translated (0, -28), centre);
    k.release (centre.translated (0, -28), centre);
    EXPECT_NEAR (k.tree.real ("tone"), 60.0f, 0.05f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // A pop-up click neither moves the dial nor opens a gesture, and its release ends no drag.
    k.press (centre, right);
    EXPECT_TRUE (dial.popupClick);
    k.drag (centre.translated (0, -50), centre, right);
    k.release (centre.translated (0, -50), centre, right);
    EXPECT_FALSE (dial.popupClick);
    EXPECT_NEAR (k.tree.real ("tone"), 60.0f, 0.05f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // Ctrl at the press makes the drag fine: 1400 px for the full range until the next press.
    k.press (centre, ctrlLeft);
    EXPECT_TRUE (dial.fineDrag);
    EXPECT_EQ (dial.getMouseDragSensitivity(), 1400);
    k.drag (centre.translated (0, -28), centre); // Ctrl let go during the drag: an absolute drag
    k.release (centre.translated (0, -28), centre);
    EXPECT_NEAR (k.tree.real ("tone"), 62.0f, 0.05f);
    EXPECT_EQ (dial.getMouseDragSensitivity(), 1400);

    // With Ctrl still held, JUCE's default velocity mode handles the drag instead.
    k.press (centre, ctrlLeft);
    k.drag (centre.translated (0, -28), centre, ctrlLeft);
    k.release (centre.translated (0, -28), centre, ctrlLeft);
    const float afterVelocity = k.tree.real ("tone");
    EXPECT_GT (afterVelocity, 62.0f);
    EXPECT_LT (afterVelocity, 62.0f + 10.0f);

    k.press (centre);
    EXPECT_FALSE (dial.fineDrag);
    EXPECT_EQ (dial.getMouseDragSensitivity(), 280);
    k.release (centre, centre);

    // A disabled knob does not drag.
    k.knob->setEnabled (false);
    const float before = k.tree.real ("tone");
    k.press (centre);
    k.drag (centre.translated (0, -60), centre);
    k.release (centre.translated (0, -60), centre);
    EXPECT_FLOAT_EQ (k.tree.real ("tone"), before);
}

TEST (Knob, LabelAndValueFollowTheLook)
{
    KnobFixture k ("output");
    k.knob->setTopLeftPosition (0, 0);
    k.tree.set ("output", -6.0f);

    auto paintLook = [&k] (Knob::Look look)
    {
        auto image = lookprobe::canvas (100, 90);
        juce::Graphics g (image);
        k.knob->paintWith (g, look);
        return image;
    };
    const auto label = juce::Rectangle<int> (0, 76, 100, 14);
    const auto value = juce::Rectangle<int> (0, 60, 100, 15);
    const auto rest = paintLook ({ false, false });
    const auto hot = paintLook ({ false, true });
    const auto dim = paintLook ({ true, true });
    EXPECT_COLOUR_NEAR (lookprobe::brightest (rest, label), Theme::ink2, 12);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (hot, label), Theme::ink1, 12);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (dim, label), Theme::ink3, 20);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (rest, value), Theme::ink1, 12);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (dim, value), Theme::ink3, 20);

    // The look follows the dial's dimmed flag and the knob's enablement.
    EXPECT_FALSE (k.knob->currentLook().dim);
    k.knob->dial.dimmed = true;
    EXPECT_TRUE (k.knob->currentLook().dim);
    k.knob->dial.dimmed = false;
    k.host.setEnabled (false);
    EXPECT_TRUE (k.knob->currentLook().dim);
}
