/*
 * Drives a SampleSlot without a window: the tests set its public fields, hand it mouse events
 * built by mouseAt, and read back its text, flags, callback counts or painted pixels. The table
 * tests feed rows of state to the layout and text getters. The others depend on call order, since
 * hover flags and counters carry over from one step to the next within a test. The pixel tests
 * compare two paintings of the same slot, so they ask for a change in brightness or hue and not
 * for exact colours.
 */
#include <gtest/gtest.h>

#include "tests/ui/views/ViewTestSupport.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"
#include "ui/views/SampleSlot.h"

using viewtest::mouseAt;

TEST (SampleSlot, CrossArea)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> area;
    };
    // The cross area starts 28 px from the right edge and ends 6 px from it, with 6 px off the top
    // and bottom: at 300 x 40, x is 300 - 28 = 272 and the height 40 - 12 = 28. In a narrow slot x
    // stops at 0 and the width shrinks, so 20 px leaves 20 - 6 = 14. Sizes stop at 0 while y stays
    // 6, even for an empty slot.
    const Case cases[] = {
        { 300, 40, { 272, 6, 22, 28 } },
        { 28, 12, { 0, 6, 22, 0 } },
        { 20, 40, { 0, 6, 14, 28 } },
        { 4, 8, { 0, 6, 0, 0 } },
        { 0, 0, { 0, 6, 0, 0 } },
    };
    SampleSlot slot;
    for (const auto& c : cases)
    {
        slot.setSize (c.w, c.h);
        EXPECT_EQ (slot.clearButtonArea(), c.area) << c.w << " x " << c.h;
    }
}

TEST (SampleSlot, MainTextByState)
{
    struct Case
    {
        const char *name, *message;
        bool error;
        juce::String text;
        juce::Colour colour;
        const char* note = "";
        const char* problem = "";
    };
    // The rows fix an order of precedence: note, then problem, then an error message, then the
    // sample's name, then the prompt. An error message replaces the name, while a message that
    // isn't an error is joined to it with a dash. Only problems and errors use the warning colour.
    const Case cases[] = {
        { "", "", false, "Drop a sample here, or click to browse", Theme::ink2 },
        // A note from the editor takes the line whatever the sample's state.
        { "", "", false, "Nothing to change", Theme::ink1, "Nothing to change" },
        { "hat.wav", "hat.wav could not be found", true, "Nothing to change", Theme::ink1, "Nothing to change" },
        { "hat.wav", "", false, "hat.wav", Theme::ink1 },
        { "long.wav", "only the first 10 s are used", false, "long.wav  -  only the first 10 s are used", Theme::ink1 },
        { "hat.wav", "hat.wav could not be found", true, "hat.wav could not be found", Theme::meterWarn },
        { "", "No sound library", true, "No sound library", Theme::meterWarn },
        // A lasting problem outside the sample (the sound cannot be kept) takes the line under a passing note.
        { "hat.wav", "", false, "Couldn't keep the sound: disk full", Theme::meterWarn, "",
          "Couldn't keep the sound: disk full" },
        { "hat.wav", "hat.wav could not be found", true, "Couldn't keep the sound: disk full", Theme::meterWarn, "",
          "Couldn't keep the sound: disk full" },
        { "", "", false, "Nothing to change", Theme::ink1, "Nothing to change", "Couldn't keep the sound: disk full" },
    };
    for (const auto& c : cases)
    {
        // A fresh slot for each row keeps a note or problem from leaking into the next. It has no
        // size, so the text must come back whole whatever the width.
        SampleSlot slot;
        slot.sampleName = c.name;
        slot.message = c.message;
        slot.isError = c.error;
        slot.note = c.note;
        slot.problem = c.problem;
        EXPECT_EQ (slot.mainText().text, c.text);
        EXPECT_EQ (slot.mainText().colour, c.colour) << c.text;
    }
}

TEST (SampleSlot, TooltipHoldsTheWholeMainLine)
{
    // In the window's 290 px slot a long message is cut short with "…"; the tooltip holds all of it.
    const juce::String refusal = "Open Hat, Take 12.oga isn't a file type this build opens. It opens .wav, .bwf, .aiff, "
                                 ".aif, .flac, .ogg, .mp3, .m4a, .mp4 and .aac files.";
    // Guards the premise: if a font change made the message fit in 290 px, the rows below would no
    // longer cover a shortened line.
    EXPECT_GT (pelto::controls::textWidth (Fonts::forRole (pelto::tokens::type::label, 12.0f), refusal), 290.0f);

    struct Case
    {
        const char *name, *message;
        bool error;
        juce::String tip;
    };
    const Case cases[] = {
        { "hat.wav", refusal.toRawUTF8(), true, refusal },
        { "", refusal.toRawUTF8(), true, refusal },
        { "long.wav", "only the first 10 s are used", false, "long.wav  -  only the first 10 s are used" },
        { "hat.wav", "", false, "hat.wav" },
        { "", "", false, "Drop a sample here, or click to browse" },
    };
    for (const auto& c : cases)
    {
        SampleSlot slot;
        slot.setSize (290, 32);
        slot.sampleName = c.name;
        slot.message = c.message;
        slot.isError = c.error;
        EXPECT_EQ (slot.getTooltip(), c.tip);
    }
}

TEST (SampleSlot, ClicksReachTheirCallbacks)
{
    SampleSlot slot;
    slot.setSize (300, 40);
    int clicks = 0, clears = 0;
    const juce::Point<float> cross (280, 20), body (100, 20);

    // With no callback set, a release must simply return; getting past this line is the check.
    slot.mouseUp (mouseAt (slot, cross)); // both unset: inert
    slot.onClick = [&] { ++clicks; };

    slot.mouseUp (mouseAt (slot, cross));
    EXPECT_EQ (clicks, 1) << "empty: the cross's place is part of the slot";

    slot.sampleName = "hat.wav";
    slot.mouseUp (mouseAt (slot, cross));
    EXPECT_EQ (clicks, 1) << "with onClear unset, the cross does nothing";

    slot.onClear = [&] { ++clears; };
    slot.mouseUp (mouseAt (slot, cross));
    slot.mouseUp (mouseAt (slot, body));
    // The area spans x from 272 up to but not including 294, and y from 6, so this point and the
    // next just miss it and count as clicks on the body.
    slot.mouseUp (mouseAt (slot, { 294, 20 })); // right of the cross
    slot.mouseUp (mouseAt (slot, { 280, 5 }));  // above it
    EXPECT_EQ (clears, 1);
    EXPECT_EQ (clicks, 4);

    // The slot is 300 px wide, so x = 300 is the first column outside; neither callback may run.
    slot.mouseUp (mouseAt (slot, { 300, 20 })); // released outside
    slot.mouseUp (mouseAt (slot, { 100, -1 }));
    slot.mouseUp (mouseAt (slot, cross, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (clicks, 4);
    EXPECT_EQ (clears, 2) << "any button counts";
}

TEST (SampleSlot, CrossLightsUnderThePointerAndDarkensWhenItLeaves)
{
    SampleSlot slot;
    slot.setSize (300, 40);
    slot.mouseEnter (mouseAt (slot, { 100, 20 }));
    slot.mouseMove (mouseAt (slot, { 280, 20 }));
    EXPECT_TRUE (slot.hover);
    EXPECT_FALSE (slot.clearHover) << "no cross without a sample";

    slot.sampleName = "hat.wav";
    // Painted before the pointer moves again: the earlier move found no sample and left clearHover
    // false, so the cross is drawn unlit. The pixel is the centre of its area, 272 + 11 and 6 +
    // 14.
    const auto dark = viewtest::painted (slot).getPixelAt (283, 20);
    slot.mouseMove (mouseAt (slot, { 280, 20 }));
    EXPECT_TRUE (slot.clearHover);
    const auto lit = viewtest::painted (slot).getPixelAt (283, 20);
    EXPECT_GT (lookprobe::brightness (lit), lookprobe::brightness (dark) + 60);

    slot.mouseExit (mouseAt (slot, { 310, 20 }));
    EXPECT_FALSE (slot.hover);
    EXPECT_FALSE (slot.clearHover);
}

TEST (SampleSlot, DropHighlightStrengthensFillAndOutline)
{
    SampleSlot slot;
    slot.setSize (300, 40);
    const auto rest = viewtest::painted (slot);
    slot.dragOver = true;
    const auto dragging = viewtest::painted (slot);
    // The middle of the box is filled more strongly with layer B's hue, and the dashed outline is brighter.
    EXPECT_GT (dragging.getPixelAt (150, 33).getBlue(), rest.getPixelAt (150, 33).getBlue());
    const auto outline = [] (const juce::Image& image)
    {
        // Takes the brightest pixel of a strip along the top edge, because a single fixed point
        // could fall in a gap between dashes.
        return lookprobe::brightness (lookprobe::brightest (image, { 40, 4, 220, 3 }));
    };
    EXPECT_GT (outline (dragging), outline (rest));
}
