/*
 * Drives the small card controls directly with made-up mouse events and reads back the bound
 * parameter, the count of gestures begun and painted snapshots. Each test builds its own parameter
 * tree, and a control finds its parameter there by id; an id that is missing or of the wrong kind
 * leaves the control unbound, and it must then stay harmless. A control needs its bounds before it
 * is clicked or painted, since hit areas and drawing follow from its size. Expected pixels and
 * rectangles are worked out for the exact sizes set here.
 */
#include <gtest/gtest.h>

#include "tests/ui/look/ControlTestSupport.h"
#include "tests/ui/look/PixelProbe.h"
#include "ui/look/CardLamp.h"
#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/GuardMode.h"
#include "ui/look/GuardSwitch.h"
#include "ui/look/PianoButton.h"
#include "ui/look/ShelfChoice.h"

using namespace controltest;
namespace ctl = pelto::controls::type;

TEST (CardControls, TooltipsAndCursors)
{
    Tree tree;
    PianoButton piano (tree.apvts, "keyTrack");
    CardLamp lamp (tree.apvts, "fxHeatOn", "HEAT");
    ShelfChoice choice (tree.apvts, "noiseType", "Noise");
    GuardMode mode (tree.apvts, "metalBank", "Bank", Theme::accent);
    GuardSwitch guard (tree.apvts, "outClipOn", "Guard", Theme::outHue);

    EXPECT_EQ (piano.getTooltip(), "Piano: on, each key plays its own pitch (C3 = the sound as dialled). Off, every key "
                                   "plays the same drum.");
    // The lamp builds its tooltip from the title passed to it, here "HEAT".
    EXPECT_EQ (lamp.getTooltip(), "HEAT on / off");
    EXPECT_TRUE (choice.getTooltip().isEmpty());
    // The guard texts belong to the classes, whatever parameter they are bound to.
    EXPECT_EQ (mode.getTooltip(), "Clip shaves peaks off instantly (transparent below 0 dBFS). Limit turns the whole hit "
                                  "down just enough, with no latency.");
    EXPECT_EQ (guard.getTooltip(), "Output guard on/off. On, nothing leaves the plug-in above 0 dBFS.");
    // The label is kept in capitals although "Guard" was passed in.
    EXPECT_EQ (guard.label, "GUARD");

    const juce::MouseCursor hand (juce::MouseCursor::PointingHandCursor);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &piano, &lamp, &choice, &mode, &guard })
        EXPECT_EQ (c->getMouseCursor(), hand);
}

// No press is sent before the releases, so these two controls decide by the release alone, unlike
// GuardSwitch, which needs both.
TEST (CardControls, SwitchesToggleOnReleaseInsideOnly)
{
    Tree tree;
    PianoButton piano (tree.apvts, "keyTrack");
    CardLamp lamp (tree.apvts, "fxHeatOn", "HEAT");
    piano.setBounds (0, 0, 120, 28);
    lamp.setBounds (0, 0, 18, 18);
    GestureCounter gestures (tree.processor);

    // Holds the control by its base class, so that one loop can test both types through the
    // virtual mouseUp().
    struct Probe
    {
        juce::Component& control;
        juce::String id;
    };
    for (auto probe : { Probe { piano, "keyTrack" }, Probe { lamp, "fxHeatOn" } })
    {
        auto& c = probe.control;
        const int before = gestures.begun;
        // The starting state is read and not assumed. Two toggles must bring it back.
        const bool on = tree.real (probe.id) > 0.5f;
        auto release = [&c] (juce::Point<float> p, juce::ModifierKeys mods) { c.mouseUp (mouse (c, p, mods)); };

        release ({ 5.0f, 5.0f }, left);
        EXPECT_EQ (tree.real (probe.id) > 0.5f, ! on);
        // A toggle is one complete gesture, which lets a host record it as a single change.
        EXPECT_EQ (gestures.begun, before + 1);
        release ({ 5.0f, 5.0f }, left);
        EXPECT_EQ (tree.real (probe.id) > 0.5f, on);

        // Outside (the right and bottom edges are outside) or a right-click: nothing.
        release ({ (float) c.getWidth(), 5.0f }, left);
        release ({ 5.0f, (float) c.getHeight() + 3.0f }, left);
        release ({ -1.0f, 5.0f }, left);
        release ({ 5.0f, 5.0f }, right);
        EXPECT_EQ (tree.real (probe.id) > 0.5f, on);
        // Still two: the four refused releases must not even open a gesture, as a host would take
        // that for a touch.
        EXPECT_EQ (gestures.begun, before + 2);
    }

    // Hover follows enter and exit.
    lamp.mouseEnter (mouse (lamp, { 5.0f, 5.0f }, none));
    EXPECT_TRUE (lamp.hover);
    lamp.mouseExit (mouse (lamp, { 50.0f, 5.0f }, none));
    EXPECT_FALSE (lamp.hover);

    // Unbound switches ignore clicks.
    PianoButton inert (tree.apvts, "noSuchParameter");
    inert.setBounds (0, 0, 120, 28);
    // Reaching the next line is part of the test, since there is no parameter behind this click.
    inert.mouseUp (mouse (inert, { 5.0f, 5.0f }));
    EXPECT_EQ (inert.param, nullptr);
}

TEST (CardControls, LampPaintsLitOrAnEmptyWell)
{
    Tree tree;
    CardLamp lamp (tree.apvts, "fxHeatOn", "HEAT");
    lamp.setBounds (0, 0, 18, 18);
    // The side is 14 or the shorter dimension if that is less, and the square is centred: (18 -
    // 14) / 2 = 2, and in the 10 x 30 case (30 - 10) / 2 = 10 from the top.
    EXPECT_EQ (CardLamp::lampSquare (18, 18), (juce::Rectangle<float> (2.0f, 2.0f, 14.0f, 14.0f)));
    EXPECT_EQ (CardLamp::lampSquare (10, 30), (juce::Rectangle<float> (0.0f, 10.0f, 10.0f, 10.0f)));

    // A mid-grey backdrop would tint a translucent well, so an exact match at the centre shows
    // that the well is opaque.
    const auto grey = juce::Colour (0xFF808080u);
    auto off = snapshot (lamp, grey);
    EXPECT_EQ (off.getPixelAt (9, 9), juce::Colour (0xFF040507u)); // the well, solid
    EXPECT_COLOUR_NEAR (off.getPixelAt (9, 2), juce::Colour (0xFF5F6670u), 40); // the ring, top
    // Set directly, without an event. Hovering may brighten the ring but must leave the well as it
    // was.
    lamp.hover = true;
    auto hover = snapshot (lamp, grey);
    EXPECT_EQ (hover.getPixelAt (9, 9), juce::Colour (0xFF040507u));
    EXPECT_GT (lookprobe::brightness (hover.getPixelAt (9, 2)), lookprobe::brightness (off.getPixelAt (9, 2)));

    tree.set ("fxHeatOn", 1.0f);
    // On black, light beyond the lamp's edge can only come from the lamp. The square starts at x =
    // 2, so the pixel at x = 0 lies outside it.
    auto lit = snapshot (lamp, juce::Colours::black);
    EXPECT_COLOUR_NEAR (lit.getPixelAt (9, 7), Theme::signature.light, 30);
    EXPECT_GT (lookprobe::brightness (lit.getPixelAt (0, 9)), 30); // the glow spills outside the lamp
}

TEST (CardControls, PianoIconAndTextAreCentredAsAGroup)
{
    // The icon and its gap take 21 pixels before the text: (120 - 21 - 31) / 2 = 34.
    EXPECT_FLOAT_EQ (PianoButton::groupLeft (120, 31.0f), 34.0f);

    Tree tree;
    PianoButton piano (tree.apvts, "keyTrack");
    piano.setBounds (0, 0, 120, 28);
    const auto font = Fonts::forRole (ctl::button);
    const float x0 = PianoButton::groupLeft (120, pelto::controls::textWidth (font, "Piano"));

    const auto image = snapshot (piano);
    // The search area leaves out 2 pixels at the sides and 4 at top and bottom, so that the
    // button's outline is not counted as ink of the icon or text.
    const auto ink = lookprobe::boundsWhere (image, { 2, 4, 116, 20 }, lookprobe::greyInk (150));
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getX(), x0 + 0.65f, 1.0f);
    EXPECT_NEAR (ink.getRight(), x0 + 21.0f + pelto::controls::textWidth (font, "Piano"), 2.0f);
    // The black keys are solid ink from the top of the icon.
    EXPECT_COLOUR_NEAR (image.getPixelAt ((int) std::floor (x0 + 4.0f), 11), Theme::ink2, 40);

    // On: the signature outline.
    tree.set ("keyTrack", 1.0f);
    const auto on = snapshot (piano);
    // Compares channels and not an exact colour, so a blended edge pixel still passes while a
    // neutral grey outline fails.
    EXPECT_GT (on.getPixelAt (60, 0).getBlue(), on.getPixelAt (60, 0).getRed() + 40);
}

TEST (CardControls, ChoiceFontsFieldAndMenu)
{
    // In these cases text with a lower-case letter gets the word font; text without one, the empty
    // string included, gets the code font.
    const std::pair<juce::String, bool> fonts[] = {
        { "Pink", false }, { "Violet", false }, { "Tape", false }, { "White", false },
        { "SVF", true }, { "MS-20", true }, { "1/16T", true }, { "HALL", true }, { "", true }, { "DJ", true },
    };
    for (const auto& [text, code] : fonts)
    {
        const auto expected = Fonts::forRole (code ? ctl::choiceCode : ctl::choiceWord);
        EXPECT_EQ (ShelfChoice::font (text).getTypefacePtr(), expected.getTypefacePtr()) << text;
        EXPECT_FLOAT_EQ (ShelfChoice::font (text).getHeight(), 12.0f);
    }

    // The field: text width plus 28, centred, 2 px from each side at most.
    EXPECT_EQ (pelto::controls::centredField (100, 40.3f, 28.0f), (juce::Rectangle<float> (15.5f, 11.0f, 69.0f, 26.0f)));
    // Above, 40.3 + 28 = 68.3 is rounded up to 69 and starts at (100 - 69) / 2 = 15.5. Here 69
    // does not fit, so the width is capped at 50 - 2 x 2 = 46.
    EXPECT_EQ (pelto::controls::centredField (50, 40.3f, 28.0f), (juce::Rectangle<float> (2.0f, 11.0f, 46.0f, 26.0f)));

    Tree tree;
    ShelfChoice choice (tree.apvts, "noiseType", "Noise");
    choice.setBounds (0, 0, 100, 56);
    tree.set ("noiseType", 1.0f);
    const float pink = pelto::controls::textWidth (ShelfChoice::font ("Pink"), "Pink");
    // The field is sized for the current choice, so its clickable area changes with the value.
    EXPECT_EQ (choice.field(), pelto::controls::centredField (100, pink, 28.0f));

    // The menu: ids are choice index + 1, the current one ticked.
    const auto menu = pelto::controls::choiceMenu (*choice.param);
    juce::PopupMenu::MenuItemIterator items (menu);
    int n = 0;
    while (items.next())
    {
        const auto& item = items.getItem();
        EXPECT_EQ (item.itemID, n + 1);
        EXPECT_EQ (item.text, choice.param->choices[n]);
        EXPECT_TRUE (item.isEnabled);
        // The parameter was set to index 1 above, so the second item carries the tick.
        EXPECT_EQ (item.isTicked, n == 1);
        ++n;
    }
    // Also proves that the loop ran, as an empty menu would pass the checks inside it.
    EXPECT_EQ (n, 5);

    // Item 3 sets index 2 in one gesture; dismissing changes nothing.
    GestureCounter gestures (tree.processor);
    pelto::controls::applyChoiceResult (choice.param, 3);
    EXPECT_EQ (choice.param->getIndex(), 2);
    // 0 is the result of a dismissed menu. Taken as an id it would mean index -1, so it has to be
    // caught before the subtraction.
    pelto::controls::applyChoiceResult (choice.param, 0);
    EXPECT_EQ (choice.param->getIndex(), 2);
    EXPECT_EQ (gestures.begun, 1);

    // Hover follows the field only.
    choice.mouseMove (mouse (choice, { 50.0f, 20.0f }, none));
    // The field covers y from 11 to 37, so 20 is on it and 45 is not, though both points lie
    // within the control's height of 56.
    EXPECT_TRUE (choice.hover);
    choice.mouseMove (mouse (choice, { 50.0f, 45.0f }, none));
    EXPECT_FALSE (choice.hover);

    // A parameter that is not a choice, or none, leaves the field empty and inert.
    ShelfChoice wrong (tree.apvts, "tone", "Tone");
    EXPECT_EQ (wrong.param, nullptr);
    wrong.setBounds (0, 0, 100, 56);
    // With no text only the 28 pixels of padding remain.
    EXPECT_FLOAT_EQ (wrong.field().getWidth(), 28.0f);
    // The point is on the empty field, which spans x from 36 to 64, so the missing parameter
    // itself has to stop the click.
    wrong.mouseDown (mouse (wrong, { 50.0f, 20.0f }));
}

TEST (CardControls, GuardModeSegmentsClickOnlyTheOtherOne)
{
    Tree tree;
    GuardMode mode (tree.apvts, "outClipMode", "Guard", Theme::outHue);
    // The areas are worked out when the control gets its size. Before that they are empty and the
    // style holds its defaults.
    EXPECT_TRUE (mode.segmentArea.isEmpty());
    EXPECT_FALSE (mode.style.vertical);
    EXPECT_FLOAT_EQ (mode.style.margin, 8.0f);
    mode.setBounds (0, 0, 80, 62);
    EXPECT_TRUE (mode.style.vertical);
    // The height is two segments of 18, the 2 between them and a margin of 2 at each end: 42. The
    // area ends at 45, and the label follows 3 lower and fills the rest down to 62.
    EXPECT_EQ (mode.segmentArea, (juce::Rectangle<float> (7.0f, 3.0f, 66.0f, 42.0f)));
    EXPECT_EQ (mode.labelArea, (juce::Rectangle<float> (0.0f, 48.0f, 80.0f, 14.0f)));
    EXPECT_EQ (mode.labels(), juce::StringArray ({ "Clip", "Limit" }));

    // Two 18 px segments: Clip at 5..23, Limit at 25..43, each answering 1 px beyond its edges.
    const std::pair<float, int> rows[] = { { 3.9f, -1 }, { 4.0f, 0 }, { 23.9f, 0 }, { 24.0f, 1 }, { 43.9f, 1 }, { 44.0f, -1 } };
    // The reach of both segments meets at 24, in the middle of the gap, so no point between them
    // is dead. A lower bound belongs to its segment and an upper bound does not.
    for (const auto& [y, seg] : rows)
        EXPECT_EQ (mode.segAt ({ 40.0f, y }), seg) << y;

    GestureCounter gestures (tree.processor);
    mode.mouseUp (mouse (mode, { 40.0f, 10.0f })); // the selected one
    // Clicking the segment already selected must not open a gesture, as nothing would change.
    EXPECT_EQ (gestures.begun, 0);
    mode.mouseUp (mouse (mode, { 40.0f, 30.0f }, right));
    EXPECT_EQ (gestures.begun, 0);
    mode.mouseUp (mouse (mode, { 40.0f, 30.0f }));
    EXPECT_EQ (gestures.begun, 1);
    // The one accepted release moved the selection from 0 to 1, which the hover and paint checks
    // below build on.
    EXPECT_EQ (mode.selected(), 1);

    mode.mouseMove (mouse (mode, { 40.0f, 10.0f }, none));
    EXPECT_EQ (mode.hoverSegment, 0);
    mode.mouseExit (mouse (mode, { 40.0f, 100.0f }, none));
    EXPECT_EQ (mode.hoverSegment, -1);

    // The selected segment carries the hue's bar along its bottom.
    const auto image = snapshot (mode);
    // Row 42 is the last one of the Limit segment, which covers 25 to 43.
    EXPECT_COLOUR_NEAR (image.getPixelAt (40, 42), Theme::outHue, 8);

    GuardMode inert (tree.apvts, "outClipOn", "Guard", Theme::outHue); // not a choice
    EXPECT_EQ (inert.param, nullptr);
    EXPECT_TRUE (inert.labels().isEmpty());
    // Index 0 is only the fallback here; with no labels there is no segment it could refer to.
    EXPECT_EQ (inert.selected(), 0);
}

TEST (CardControls, GuardSwitchNeedsPressAndReleaseOnThePill)
{
    Tree tree;
    GuardSwitch guard (tree.apvts, "outClipOn", "Guard", Theme::outHue);
    guard.setBounds (0, 0, 90, 62);
    const auto font = Fonts::forRole (ctl::pill);
    // The pill is as wide as its capitalised text plus 32, following the same centring rule as the
    // choice field.
    EXPECT_EQ (guard.pillArea(), pelto::controls::centredField (90, pelto::controls::textWidth (font, "GUARD"), 32.0f));

    GestureCounter gestures (tree.processor);
    const auto inside = guard.pillArea().getCentre();
    // Still within the control, which is 62 high, but below the pill, which ends at 37. The test
    // is therefore about the pill and not the control's bounds.
    const juce::Point<float> outside { 45.0f, 50.0f };
    // Sends a press and a release that may lie at different points. The release also carries the
    // point of the press, as a real drag would.
    auto click = [&guard] (juce::Point<float> down, juce::Point<float> up, juce::ModifierKeys mods = left)
    {
        guard.mouseDown (mouse (guard, down, mods));
        guard.mouseUp (mouse (guard, up, mods, 1, down));
    };

    // Three clicks that must fail: pressed on the pill but released off it, the reverse, and a
    // right-click wholly on it.
    click (inside, outside);
    click (outside, inside);
    click (inside, inside, right);
    EXPECT_EQ (gestures.begun, 0);
    EXPECT_TRUE (tree.real ("outClipOn") > 0.5f);
    // A refused click must leave no press pending, or a later release on the pill could toggle the
    // switch by itself.
    EXPECT_FALSE (guard.pressed);

    // Sent as two separate events, so that the pressed state can be seen between them.
    guard.mouseDown (mouse (guard, inside));
    EXPECT_TRUE (guard.pressed);
    guard.mouseUp (mouse (guard, inside));
    EXPECT_EQ (gestures.begun, 1);
    // The guard was still on after the refused clicks, so one accepted click turns it off.
    EXPECT_FALSE (tree.real ("outClipOn") > 0.5f);
}
