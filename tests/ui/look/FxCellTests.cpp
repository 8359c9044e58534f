/*
 * Checks StageLamp, FxKnob and FxChoice for their preferred widths, placement, parameter binding
 * and dimming. Tests build controls on a fresh Tree by parameter ID, then drive them through the
 * tree or through simulated clicks. Painting is judged by drawing into an image and probing its
 * pixels, mostly through paintWith, which takes the hover state as an argument and so needs no
 * real pointer. Unknown or unsuitable parameter IDs are covered too: the control must still lay
 * itself out, with a null param or attachment.
 */
#include <gtest/gtest.h>

#include "tests/ui/look/ControlTestSupport.h"
#include "tests/ui/look/PixelProbe.h"
#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/FxChoice.h"
#include "ui/look/FxKnob.h"
#include "ui/look/StageLamp.h"

using namespace controltest;
namespace ctl = pelto::controls::type;

namespace
{
// Rounds up, so a fractional text width never loses its last partial pixel and the sums below stay
// whole numbers that compare exactly.
int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (pelto::controls::textWidth (font, text));
}
} // namespace

TEST (FxCells, PreferredWidthsMeasureWithTheRealFonts)
{
    // Declared before the controls so that it is destroyed after them: their attachments refer to
    // tree.apvts.
    Tree tree;
    const auto label = Fonts::forRole (pelto::tokens::type::label);
    const auto pill = Fonts::forRole (ctl::pill);

    // Stage lamp: the pill's width, at least 48, plus 8.
    for (const juce::String caption : { "Heat", "X", "Transformer stage" })
    {
        // The three captions cover both sides of the minimum: "X" falls back to 48, the longest
        // must exceed it. The expected width measures the capitals, since the lamp shows its
        // caption in upper case.
        koband::StageLamp lamp (tree.apvts, "fxHeatOn", caption, Theme::accent);
        EXPECT_EQ (lamp.preferredWidth(), std::max (ceilWidth (pill, caption.toUpperCase()) + 32, 48) + 8) << caption;
    }
    // A literal beside the computed values: 48 + 8 = 56, whatever the font measures for one letter
    // up to 16 px wide.
    EXPECT_EQ (koband::StageLamp (tree.apvts, "fxHeatOn", "X", Theme::accent).preferredWidth(), 56);

    // Knob: the caption, at least 50, plus 6.
    for (const juce::String caption : { "Drive", "X", "A rather long caption" })
    {
        koband::FxKnob knob (tree.apvts, "fxHeatDrive", caption, Theme::accent);
        EXPECT_EQ (knob.preferredWidth(), std::max (ceilWidth (label, caption), 50) + 6) << caption;
    }
    // The minimum again, 50 + 6 = 56.
    EXPECT_EQ (koband::FxKnob (tree.apvts, "fxHeatDrive", "X", Theme::accent).preferredWidth(), 56);

    // Choice: the widest choice in its own font plus 28, at least 52, plus 4; or the caption plus 6.
    auto choiceWidth = [] (const juce::AudioParameterChoice& p, const juce::String& caption, const juce::Font& labelFont)
    {
        // Starting at 0 lets an empty list fall through to the minimum of 52.
        int m = 0;
        for (const auto& name : p.choices)
            m = std::max (m, ceilWidth (koband::FxChoice::fontFor (name), name) + 28);
        // Two demands compete: the field with its 4 px and the caption with its 6 px. The wider
        // one sets the cell.
        return std::max (std::max (m, 52) + 4, ceilWidth (labelFont, caption) + 6);
    };
    koband::FxChoice heat (tree.apvts, "fxHeatMode", "Mode");
    EXPECT_EQ (heat.preferredWidth(), choiceWidth (*heat.param, "Mode", label));
    EXPECT_GT (heat.preferredWidth(), 72); // "Transformer" is wide
    // Here the caption outgrows every choice, so the second branch decides.
    koband::FxChoice space (tree.apvts, "fxSpaceType", "A very long caption for a short list");
    EXPECT_EQ (space.preferredWidth(), ceilWidth (label, "A very long caption for a short list") + 6);
    // With no parameter there are no choices to measure: the minimum field gives 52 + 4 = 56, more
    // than "X" needs.
    koband::FxChoice missing (tree.apvts, "noSuchParameter", "X");
    EXPECT_EQ (missing.preferredWidth(), 56);
    EXPECT_EQ (koband::FxChoice::fontFor ("1/16T").getTypefacePtr(), Fonts::forRole (ctl::choiceCode).getTypefacePtr());
    EXPECT_EQ (koband::FxChoice::fontFor ("Tape").getTypefacePtr(), Fonts::forRole (ctl::choiceWord).getTypefacePtr());
}

TEST (FxCells, StageLampTogglesThroughItsButtonAndDimsWhenOff)
{
    Tree tree;
    koband::StageLamp lamp (tree.apvts, "fxHeatOn", "Heat", Theme::accent);
    // Bounds must be set first, because the pill and the button inside it are placed from the
    // cell's size.
    lamp.setBounds (0, 0, 80, 78);
    EXPECT_EQ (lamp.caption, "HEAT");
    EXPECT_EQ (lamp.button.getTooltip(), "Heat");
    EXPECT_EQ (lamp.pill, pelto::controls::centredField (80, pelto::controls::textWidth (koband::StageLamp::pillFont(), "HEAT"), 32.0f));
    EXPECT_EQ (lamp.button.getBounds(), lamp.pill.toNearestInt());
    EXPECT_TRUE (lamp.button.getClickingTogglesState());

    // Created before the click so that it sees the whole gesture.
    GestureCounter gestures (tree.processor);
    // triggerClick only posts a message, so the result has to be waited for. Reading the parameter
    // straight away would still find the old value.
    lamp.button.triggerClick();
    ASSERT_TRUE (waitFor ([&] { return tree.real ("fxHeatOn") > 0.5f; })) << "the click never reached the parameter";
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_TRUE (lamp.button.getToggleState());

    // Lit: the lamp dot in the hue. Off: unlit whatever the toggle state.
    auto dotColour = [&lamp]
    {
        const auto image = snapshot (lamp);
        return image.getPixelAt ((int) lamp.pill.getX() + 13, (int) lamp.pill.getCentreY());
    };
    EXPECT_COLOUR_NEAR (dotColour(), Theme::accent, 40);
    // The toggle stays on here, so the dot can go dark only because of the off flag.
    lamp.off = true;
    lamp.offChanged();
    EXPECT_GT (lookprobe::channelDistance (dotColour(), Theme::accent), 80);
    // No offChanged call this time: the new snapshot alone must show the changed flag.
    lamp.off = false;
    EXPECT_COLOUR_NEAR (dotColour(), Theme::accent, 40);

    // A parameter set elsewhere reaches the button.
    tree.set ("fxHeatOn", 0.0f);
    EXPECT_TRUE (waitFor ([&] { return ! lamp.button.getToggleState(); })) << "the parameter never reached the button";

    // Unbound, the button toggles only itself.
    koband::StageLamp loose (tree.apvts, "noSuchParameter", "Loose", Theme::accent);
    EXPECT_EQ (loose.attachment, nullptr);
    loose.button.triggerClick();
    EXPECT_TRUE (waitFor ([&] { return loose.button.getToggleState(); })) << "the click never toggled the button";
}

TEST (FxCells, KnobPlacesItsDialAndShowsItsValue)
{
    Tree tree;
    koband::FxKnob knob (tree.apvts, "fxMotionFeedback", "Feedback", Theme::accent);
    knob.setBounds (0, 0, 62, 78);
    // The 42 px dial sits in a component with a 6 px margin on each side, 54 px in all. In a 62 px
    // cell the dial starts at (62 - 42) / 2 = 10, so the component starts at 4.
    EXPECT_EQ (knob.dial.getBounds(), (juce::Rectangle<int> (4, -3, 54, 54)));
    EXPECT_EQ (knob.dial.diameter, 42);
    // One pixel too narrow for the dial: the offset becomes 0, less the 6 px margin. Rounding down
    // instead would give -7.
    EXPECT_EQ (koband::FxKnob::dialBounds (41), (juce::Rectangle<int> (-6, -3, 54, 54))); // -0.5 truncates to 0
    EXPECT_FLOAT_EQ (knob.dial.arcOrigin, 0.5f);
    EXPECT_EQ (knob.dial.findColour (juce::Slider::rotarySliderFillColourId), Theme::accent);

    // Double-click returns the default (50 %).
    tree.set ("fxMotionFeedback", -20.0f);
    EXPECT_DOUBLE_EQ (knob.dial.getValue(), -20.0);
    // The point is the middle of the 54 px component, and the final 2 is the click count.
    knob.dial.mouseDoubleClick (mouse (knob.dial, { 27.0f, 27.0f }, left, 2));
    EXPECT_FLOAT_EQ (tree.real ("fxMotionFeedback"), 50.0f);

    // Value and caption, dim when off.
    auto paint = [&knob] (bool hot)
    {
        auto image = lookprobe::canvas (62, 78);
        juce::Graphics g (image);
        knob.paintWith (g, hot);
        return image;
    };
    // The two text rows of the 78 px high cell, with one free pixel between them. Probing each row
    // apart keeps one text's colour from hiding the other's.
    const juce::Rectangle<int> valueRow (0, 48, 62, 15), captionRow (0, 64, 62, 14);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (paint (false), valueRow), Theme::ink1, 12);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (paint (false), captionRow), Theme::ink2, 12);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (paint (true), captionRow), Theme::ink1, 12);
    knob.off = true;
    // Carries the off flag on to the dial, which keeps its own dimmed flag.
    knob.offChanged();
    EXPECT_TRUE (knob.dial.dimmed);
    // Painted with hot set to true on purpose: off must win over hover.
    EXPECT_COLOUR_NEAR (lookprobe::brightest (paint (true), valueRow), Theme::ink3, 20);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (paint (true), captionRow), Theme::ink3, 20);
    knob.off = false;
    knob.offChanged();
    EXPECT_FALSE (knob.dial.dimmed);

    // A missing parameter: no value, an unbound dial.
    koband::FxKnob loose (tree.apvts, "noSuchParameter", "Loose", Theme::accent);
    loose.setBounds (0, 0, 62, 78);
    EXPECT_EQ (loose.param, nullptr);
    auto image = lookprobe::canvas (62, 78);
    {
        // The block ends the Graphics context before the image is read.
        juce::Graphics g (image);
        loose.paintWith (g, false);
    }
    EXPECT_TRUE (lookprobe::inkBounds (image, juce::Colours::black, 40, valueRow).isEmpty());
    EXPECT_FALSE (lookprobe::inkBounds (image, juce::Colours::black, 40, captionRow).isEmpty());
}

TEST (FxCells, ChoiceCellFieldMenuAndDimming)
{
    Tree tree;
    koband::FxChoice choice (tree.apvts, "fxSweepMode", "Mode");
    choice.setBounds (0, 0, 80, 78);
    // Choice values are zero-based, so 3 is the fourth entry.
    tree.set ("fxSweepMode", 3.0f); // "SVF"
    EXPECT_EQ (choice.field(), pelto::controls::centredField (80, pelto::controls::textWidth (koband::FxChoice::fontFor ("SVF"), "SVF"), 28.0f));
    EXPECT_EQ (choice.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Built after the parameter is set, because the tick marks the value current at that time. It
    // is a named object since the iterator walks it in place.
    const auto menu = pelto::controls::choiceMenu (*choice.param);
    juce::PopupMenu::MenuItemIterator items (menu);
    int ticked = -1, count = 0;
    while (items.next())
    {
        if (items.getItem().isTicked)
            ticked = items.getItem().itemID;
        ++count;
    }
    EXPECT_EQ (count, 7);
    // Item IDs run one above the choice index, 3 + 1 = 4, because PopupMenu reserves 0 for a menu
    // closed without a choice.
    EXPECT_EQ (ticked, 4);

    auto paint = [&choice]
    {
        auto image = lookprobe::canvas (80, 78);
        juce::Graphics g (image);
        choice.paintWith (g, false, false);
        return image;
    };
    const auto field = choice.field().toNearestInt();
    EXPECT_COLOUR_NEAR (lookprobe::brightest (paint(), field), Theme::ink1, 12);
    // Set without offChanged: paintWith must read the flag itself, for both the field and the
    // caption row.
    choice.off = true;
    EXPECT_COLOUR_NEAR (lookprobe::brightest (paint(), field), Theme::ink3, 20);
    EXPECT_COLOUR_NEAR (lookprobe::brightest (paint(), { 0, 64, 80, 14 }), Theme::ink3, 20);

    // Not a choice: inert, with an empty field.
    koband::FxChoice wrong (tree.apvts, "fxHeatOn", "On");
    EXPECT_EQ (wrong.param, nullptr);
    EXPECT_EQ (wrong.attachment, nullptr);
    wrong.setBounds (0, 0, 80, 78);
    // Must return without using the null param. The field is then only its 28 px of padding.
    wrong.mouseDown (mouse (wrong, { 40.0f, 20.0f }));
    EXPECT_FLOAT_EQ (wrong.field().getWidth(), 28.0f);
}
