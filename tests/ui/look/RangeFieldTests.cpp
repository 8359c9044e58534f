/*
 * Drives a small draggable number field against a live parameter tree, from its static helpers up
 * to its effect on a knob's dial. The first two tests need no component at all; the next two send
 * hand-made mouse events to a field or paint it straight into an image. The last one gives a knob
 * a pair of fields, where a write to either limit parameter changes the dial's range, home value
 * and arc origin. Parameter values carry over from step to step within a test, so the order of the
 * steps matters.
 */
#include <gtest/gtest.h>

#include "tests/ui/look/ControlTestSupport.h"
#include "tests/ui/look/PixelProbe.h"
#include "ui/look/Knob.h"
#include "ui/look/RangeField.h"

using namespace controltest;

TEST (RangeField, DragStepsFollowTheDistanceFromThePress)
{
    // 4 px a step, halves away from zero, positive dy is downwards.
    const std::pair<float, float> cases[] = {
        { -6.0f, 2.0f }, { -5.0f, 1.0f }, { -2.0f, 1.0f }, { -1.0f, 0.0f }, { 0.0f, 0.0f },
        { 1.4f, 0.0f }, { 1.6f, -1.0f }, { 4.0f, -1.0f }, { 6.0f, -2.0f }, { -400.0f, 48.0f },
    };
    // The pair 1.4 and 1.6 shows that the distance is rounded to whole pixels before it is divided
    // by 4: 1.6 becomes 2, half a step, which rounds away from zero to -1, while 1.4 becomes 1, a
    // quarter step, and gives 0. Dividing 1.6 directly would give 0.4 and no step. The last pair
    // asks for 100 steps and stops at the limit of 48.
    for (const auto& [dy, change] : cases)
        EXPECT_FLOAT_EQ (RangeField::dragTarget (0.0f, dy), change) << "dy " << dy;
    // The limit applies to the sum of start and steps: 48 + 10 stays at 48, and below, -47 - 10
    // stops at -48.
    EXPECT_FLOAT_EQ (RangeField::dragTarget (48.0f, -40.0f), 48.0f);
    EXPECT_FLOAT_EQ (RangeField::dragTarget (-47.0f, 40.0f), -48.0f);
}

TEST (RangeField, ShowsSignedWholeSemitones)
{
    const juce::String minus = juce::String::fromUTF8 ("\xE2\x88\x92");
    const std::pair<float, juce::String> cases[] = {
        { 0.0f, "0" }, { 7.0f, "+7" }, { -7.0f, minus + "7" }, { 48.0f, "+48" }, { -0.4f, "0" }, { 2.6f, "+3" },
    };
    // The sign is chosen after rounding, so -0.4 shows a plain 0 without a minus, and 2.6 shows
    // +3.
    for (const auto& [v, text] : cases)
        EXPECT_EQ (RangeField::textFor (v), text) << v;
}

TEST (RangeField, MouseDragWheelAndDoubleClick)
{
    Tree tree;
    RangeField field (tree.apvts, "pitchBendHi", "Highest");
    field.setBounds (0, 0, 24, 14);
    EXPECT_EQ (field.getTooltip(), "Highest");
    EXPECT_EQ (field.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    int changes = 0;
    field.onChange = [&changes] { ++changes; };
    GestureCounter gestures (tree.processor);

    // A write from outside the field reaches onChange once, and opens no gesture: the count of one
    // after the drag below depends on that.
    tree.set ("pitchBendHi", 10.0f);
    EXPECT_EQ (changes, 1);

    // One gesture per drag; the value follows the total distance from the press.
    const juce::Point<float> at { 12.0f, 7.0f };
    field.mouseDown (mouse (field, at));
    // From the press value 10, 6 px up is 1.5 steps, rounded to 2, giving 12. The next events give
    // 10 + 1 and 10 - 2; adding each step to the current value instead would drift to 13 and then
    // 11.
    field.mouseDrag (mouse (field, at.translated (0, -6), left, 1, at));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 12.0f);
    field.mouseDrag (mouse (field, at.translated (0, -2), left, 1, at));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 11.0f);
    field.mouseDrag (mouse (field, at.translated (0, 9), left, 1, at));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 8.0f);
    field.mouseUp (mouse (field, at.translated (0, 9), left, 1, at));
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // A pop-up click neither opens a gesture nor changes the value.
    field.mouseDown (mouse (field, at, right));
    field.mouseDrag (mouse (field, at.translated (0, -40), right, 1, at));
    field.mouseUp (mouse (field, at.translated (0, -40), right, 1, at));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 8.0f);
    EXPECT_EQ (gestures.begun, 1);

    // The wheel: one step per event, each a complete gesture.
    field.mouseWheelMove (mouse (field, at, none), wheel (0.0f, 0.1f));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 9.0f);
    // Only the sign of the wheel delta counts: 0.1 moves one step up and -0.5 just one step down.
    field.mouseWheelMove (mouse (field, at, none), wheel (0.0f, -0.5f));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 8.0f);
    EXPECT_EQ (gestures.begun, 3);
    EXPECT_EQ (gestures.ended, 3);
    // A sideways scroll is no step.
    field.mouseWheelMove (mouse (field, at, none), wheel (0.3f, 0.0f));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 8.0f);
    EXPECT_EQ (gestures.begun, 3);

    // At the top the field stays at +48 whatever the drag or the wheel.
    tree.set ("pitchBendHi", 48.0f);
    // Taken after the write of 48, so that this write is not counted as a change made by the wheel
    // or the drag.
    const int changesAtTop = gestures.changes;
    field.mouseWheelMove (mouse (field, at, none), wheel (0.0f, 1.0f));
    field.mouseDown (mouse (field, at));
    field.mouseDrag (mouse (field, at.translated (0, -30), left, 1, at));
    field.mouseUp (mouse (field, at.translated (0, -30), left, 1, at));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 48.0f);
    EXPECT_EQ (gestures.changes, changesAtTop);

    // A double-click returns the field to its default.
    tree.set ("pitchBendHi", 3.0f);
    field.mouseDoubleClick (mouse (field, at, left, 2));
    EXPECT_FLOAT_EQ (tree.real ("pitchBendHi"), 48.0f);

    // A missing parameter gives an inert field that shows 0.
    RangeField inert (tree.apvts, "noSuchParameter", "x");
    EXPECT_EQ (inert.attachment, nullptr);
    inert.setBounds (0, 0, 24, 14);
    inert.mouseDown (mouse (inert, at));
    // With a null attachment the handlers still run, so each has to cope without a parameter.
    inert.mouseDrag (mouse (inert, at.translated (0, -30), left, 1, at));
    inert.mouseUp (mouse (inert, at));
    inert.mouseWheelMove (mouse (inert, at, none), wheel (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (inert.value(), 0.0f);
}

TEST (RangeField, FacePaintsBrighterWhenHot)
{
    Tree tree;
    RangeField field (tree.apvts, "pitchBendLo", "Lowest");
    field.setBounds (0, 0, 24, 14);
    // Passes the hot state in directly, so no mouse has to hover. The opaque black canvas makes
    // the face's red channel equal to its alpha.
    auto paint = [&field] (bool hot)
    {
        auto image = lookprobe::canvas (24, 14);
        juce::Graphics g (image);
        field.paintField (g, hot);
        return image;
    };
    const auto rest = paint (false), hot = paint (true);
    // White at alpha 10 or 26 over black, away from the text.
    EXPECT_NEAR (rest.getPixelAt (2, 7).getRed(), 10, 1);
    EXPECT_NEAR (hot.getPixelAt (2, 7).getRed(), 26, 1);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (rest, { 0, 0, 24, 14 }), Theme::ink2, 12);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (hot, { 0, 0, 24, 14 }), Theme::ink1, 12);
}

TEST (RangeField, KnobRangeFollowsTheFields)
{
    Tree tree;
    juce::Component host;
    Knob knob (tree.apvts, "pitchBend", "Bend", "LOW", "HIGH", Theme::accent);
    host.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 110, 90);
    // The knob already has its size here, so the fields must get their bounds without another
    // resize.
    knob.attachRange (tree.apvts, "pitchBendLo", "pitchBendHi");

    ASSERT_NE (knob.rangeLow, nullptr);
    ASSERT_NE (knob.rangeHigh, nullptr);
    EXPECT_EQ (knob.rangeLow->getTooltip(), "Lowest bend the knob reaches - drag or scroll");
    EXPECT_EQ (knob.rangeHigh->getTooltip(), "Highest bend the knob reaches - drag or scroll");
    EXPECT_TRUE (knob.rangeLow->isVisible());
    EXPECT_EQ (knob.rangeLow->getBounds(), Knob::layoutFor (110, 90, 24).lowField);
    EXPECT_EQ (knob.rangeHigh->getBounds(), Knob::layoutFor (110, 90, 24).highField);

    // The defaults -48..+48: the whole range, drawn from the top.
    EXPECT_DOUBLE_EQ (knob.dial.getMinimum(), -48.0);
    EXPECT_DOUBLE_EQ (knob.dial.getMaximum(), 48.0);
    EXPECT_FLOAT_EQ (knob.dial.arcOrigin, 0.5f);

    struct Case
    {
        float low, high;
        double min, max, home;
        float origin;
    };
    // Home is 0 moved to the nearest value inside the range. The arc starts at 0's position when 0
    // lies inside: for -3 to 5 that is 3 / 8 = 0.375. Otherwise it starts at the low end, even for
    // -12 to -2, whose home is the top. Equal limits are widened by one 0.01 interval, so the
    // range is not empty.
    const Case cases[] = {
        { 5, -3, -3, 5, 0, 0.375f },   // a low field above the high one swaps their roles
        { 2, 12, 2, 12, 2, 0.0f },
        { -12, -2, -12, -2, -2, 0.0f },
        { 0, 0, 0, 0.01, 0, 0.0f },
        { -24, 24, -24, 24, 0, 0.5f },
    };
    for (const auto& c : cases)
    {
        // Set from elsewhere (undo, a preset): re-applied at once.
        tree.set ("pitchBendLo", c.low);
        // Between the two writes the new low meets the previous high, such as 0 with -2 in the
        // fourth case, so the knob must accept passing combinations in either order.
        tree.set ("pitchBendHi", c.high);
        SCOPED_TRACE (juce::String (c.low) + " / " + juce::String (c.high));
        EXPECT_DOUBLE_EQ (knob.dial.getMinimum(), c.min);
        EXPECT_NEAR (knob.dial.getMaximum(), c.max, 1e-9);
        EXPECT_DOUBLE_EQ (knob.dial.getInterval(), 0.01);
        EXPECT_DOUBLE_EQ (knob.dial.getDoubleClickReturnValue(), c.home);
        EXPECT_FLOAT_EQ (knob.dial.arcOrigin, c.origin);
    }

    // The dial travels only inside the range; the attachment still writes the parameter's real value.
    tree.set ("pitchBendLo", -2.0f);
    tree.set ("pitchBendHi", 7.0f);
    tree.set ("pitchBend", 30.0f);
    EXPECT_DOUBLE_EQ (knob.dial.getValue(), 7.0);
    // The synchronous notification lets the attachment write the parameter before the next line
    // reads it.
    knob.dial.setValue (-1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (tree.real ("pitchBend"), -1.5f);
    knob.dial.mouseDoubleClick (mouse (knob.dial, { 27.0f, 27.0f }, left, 2));
    EXPECT_FLOAT_EQ (tree.real ("pitchBend"), 0.0f);
}
