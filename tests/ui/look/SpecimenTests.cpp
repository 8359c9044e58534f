/*
 * Renders one 1280 by 940 picture in memory and hands it to the specimen writer under a fixed file
 * name. All the sections paint through the same graphics context and the same look-and-feel
 * object, each into its own hard-coded card rectangle, with local x and y cursors stepping from
 * sample to sample. The widgets are never put in a window: the code sets their state, then calls
 * the look-and-feel's drawing methods directly. Because the context is shared, any section that
 * moves the origin or the clip has to restore it before the next one paints. Nothing here compares
 * pixels.
 */
#include <gtest/gtest.h>

#include "ui/look/Controls.h"
#include "ui/look/DialSlider.h"
#include "ui/look/Fonts.h"
#include "ui/look/KobandLookAndFeel.h"
#include "tests/ui/SpecimenSheet.h"

// Paints a specimen sheet of the look (tokens, type roles, the drawing kit, the dials and the stock widgets)
// into build/test/specimen-look.png, for a person to look at.
namespace
{
using pelto::controls::State;
namespace role = pelto::tokens::type;
namespace ctl = pelto::controls::type;

using specimen::caption;
using specimen::card;
using specimen::text;

// Packs loose arguments into a DialLook so that a dial can be painted without a slider behind it.
// The value and origin are proportions from 0 to 1, not parameter units; the real slider further
// down converts its value to the same scale before drawing. Left at its default, parts is empty,
// which is how the small dials are called.
void dial (KobandLookAndFeel& laf, juce::Graphics& g, float x, float y, float size, float value, juce::Colour hue,
           float origin = 0.0f, bool dimmed = false, bool hover = false, pelto::lush::Parts parts = {})
{
    KobandLookAndFeel::DialLook look;
    look.square = { x, y, size, size };
    look.position = value;
    look.origin = origin;
    look.dimmed = dimmed;
    look.hover = hover;
    look.fill = hue;
    look.parts = parts;
    laf.paintDial (g, look);
}

// Paints the sections in order and returns the finished image. The look-and-feel is declared ahead
// of every widget, so it outlives them all.
juce::Image paintSpecimen()
{
    constexpr int W = 1280, H = 940;
    // The final true clears the pixels to transparent first; without it, the unpainted ones would
    // start out undefined.
    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);
    KobandLookAndFeel laf;

    specimen::backdrop (g, W, H, "Look specimen: tokens, type roles, drawing kit, dials and stock widgets");

    // Colour tokens.
    {
        const juce::Rectangle<float> area (24, 70, 1232, 120);
        card (g, area, "Colour tokens");
        const std::pair<const char*, juce::Colour> swatches[] = {
            { "bg", Theme::bg },           { "bgMid", Theme::bgMid },       { "bgTop", Theme::bgTop },
            { "cardTop", Theme::cardTop }, { "raisedTop", Theme::raisedTop }, { "lineTrack", Theme::lineTrack },
            { "offArc", Theme::offArc },   { "well", Theme::well },         { "ink1", Theme::ink1 },
            { "ink2", Theme::ink2 },       { "ink3", Theme::ink3 },         { "ink4", Theme::ink4 },
            { "accent", Theme::accent },   { "layerB", Theme::layerB },     { "outHue", Theme::outHue },
            { "meterCalm", Theme::meterCalm }, { "meterWarn", Theme::meterWarn }, { "meterHot", Theme::meterHot },
        };
        // Eighteen swatches at a 67 pixel step start at x = 40, so the last chip spans 1179 to
        // 1237, inside the card's right edge at 1256. A nineteenth would run past it.
        float x = area.getX() + 16.0f;
        for (const auto& [name, colour] : swatches)
        {
            const juce::Rectangle<float> chip (x, area.getY() + 36.0f, 58.0f, 40.0f);
            g.setColour (colour);
            g.fillRoundedRectangle (chip, 6.0f);
            // The cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous
            // with the float one. 24 out of 255 is about 9% opacity.
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 24));
            // A stroke is centred on its outline, so pulling the outline in by half a pixel keeps
            // the one pixel line within the chip.
            g.drawRoundedRectangle (chip.reduced (0.5f), 6.0f, 1.0f);
            // The name box is 66 wide and starts 4 to the left, so it shares the chip's centre at
            // x + 29.
            text (g, role::axis, name, x - 4.0f, chip.getBottom() + 4.0f, 66.0f, 14.0f, juce::Justification::centred, 9.5f);
            x += 67.0f;
        }
    }

    // Type roles.
    {
        const juce::Rectangle<float> area (24, 202, 400, 330);
        card (g, area, "Type roles");
        // Roles are held by address, which lets the loop below recognise the wordmark by comparing
        // pointers.
        const std::pair<const char*, const pelto::tokens::TypeRole*> roles[] = {
            { "Wordmark", &role::wordmark }, { "Title", &role::title },   { "Label text", &role::label },
            { "Hint text", &role::hint },    { "Navigation", &role::nav }, { "Section", &role::section },
            { "ms  Hz  dB", &role::unit },   { "-12.5 dB", &role::value }, { "440 Hz", &role::valueLg },
            { "0  250  500 ms", &role::axis }, { "Pill", &ctl::pill },    { "Button", &ctl::button },
            { "Choice word", &ctl::choiceWord }, { "LP12", &ctl::choiceCode }, { "Segment", &ctl::segmentNav },
        };
        float y = area.getY() + 32.0f;
        for (const auto& [sample, r] : roles)
        {
            // Roles with short lines still get a 17 pixel row. With the line heights checked in
            // TokensAndFontsTests.cpp, the rows take 28 for the wordmark, 19 each for the title
            // and large value, and 18 for each of the other twelve: 282 in all, which from an
            // offset of 32 ends at 314 of the card's 330.
            const float lh = std::max (r->lineHeight, 17.0f);
            text (g, *r, sample, area.getX() + 16.0f, y, 230.0f, lh);
            y += lh + (r == &role::wordmark ? 2.0f : 1.0f);
        }
    }

    // Drawing kit.
    {
        const juce::Rectangle<float> area (436, 202, 820, 330);
        card (g, area, "Drawing kit");
        const float x0 = area.getX() + 16.0f;
        float y = area.getY() + 36.0f;
        const auto white20 = juce::Colours::white.withAlpha ((juce::uint8) 20);
        const auto buttonFont = Fonts::forRole (ctl::button);

        // The braces read hover, pressed, enabled. The disabled sample keeps hover on, to show
        // that being disabled takes precedence.
        const std::pair<const char*, State> states[] = {
            { "Rest", { false, false, true } }, { "Hover", { true, false, true } },
            { "Pressed", { true, true, true } }, { "Disabled", { true, false, false } },
        };
        float x = x0;
        for (const auto& [name, state] : states)
        {
            const juce::Rectangle<float> b (x, y, 110.0f, 30.0f);
            pelto::controls::paintRaised (g, b, state, white20);
            // Enabled is tested before hover, so a disabled box under the mouse gets ink3, not
            // ink1. The caption is drawn here, separately from the raised box.
            g.setColour (state.enabled ? (state.hover ? Theme::ink1 : Theme::ink2) : Theme::ink3);
            g.setFont (buttonFont);
            g.drawText (name, b, juce::Justification::centred, false);
            x += 122.0f;
        }
        // x carries on from the loop, so the two header boxes follow the four states on the same
        // 122 pixel step (110 of box, 12 of gap).
        HeaderStyle::raised (g, { x, y, 110.0f, 30.0f }, false, 7.0f);
        text (g, ctl::button, "Header", x, y, 110.0f, 30.0f, juce::Justification::centred);
        x += 122.0f;
        HeaderStyle::raised (g, { x, y, 110.0f, 30.0f }, true, 7.0f);
        text (g, ctl::button, "Header hover", x, y, 110.0f, 30.0f, juce::Justification::centred);

        y += 46.0f;
        pelto::controls::paintChoice (g, { x0, y, 150.0f, 28.0f }, "Pink noise", Fonts::forRole (ctl::choiceWord), {});
        pelto::controls::paintChoice (g, { x0 + 162.0f, y, 110.0f, 28.0f }, "LP12", Fonts::forRole (ctl::choiceCode), { true, false, true });
        pelto::controls::paintChoice (g, { x0 + 284.0f, y, 110.0f, 28.0f }, "Disabled", Fonts::forRole (ctl::choiceWord), { false, false, false });

        const auto pillFont = Fonts::forRole (ctl::pill);
        // The choices end at x0 + 394, which leaves a gap of 26 before the first pill.
        x = x0 + 420.0f;
        const std::tuple<const char*, bool, juce::Colour, State> pills[] = {
            { "HEAT", true, Theme::accent, {} },
            { "SPACE", true, juce::Colour (0xFFFF9F43u), {} },
            { "GRIT", false, Theme::accent, {} },
            { "MOTION", false, Theme::accent, { true, false, true } },
            { "OFF", true, Theme::accent, { false, false, false } },
        };
        for (const auto& [label, on, accent, state] : pills)
        {
            // Each pill is as wide as its text plus 32 pixels. Rounding the text width up keeps
            // the pill edges on whole pixels as x advances. A juce::Font carries no letter case,
            // so the labels are spelled in capitals to measure what is shown.
            const float w = std::ceil (pillFont.getStringWidthFloat (label)) + 32.0f;
            // The 26 pixel pill starts one pixel down, which centres it on the 28 pixel choices in
            // the same row.
            pelto::controls::paintPill (g, { x, y + 1.0f, w, 26.0f }, label, pillFont, on, accent, state);
            x += w + 10.0f;
        }

        y += 46.0f;
        const auto navFont = Fonts::forRole (ctl::segmentNav);
        // The two integers after the font are zero-based segment indexes, and -1 names no segment.
        // The three horizontal calls cover the first index alone, both on different segments, and
        // the second alone.
        pelto::controls::paintSegments (g, { x0, y, 220.0f, 30.0f }, { "SOUND", "FX" }, navFont, 0, -1, Theme::accent, { 12.0f, false });
        pelto::controls::paintSegments (g, { x0 + 232.0f, y, 220.0f, 30.0f }, { "SOUND", "FX" }, navFont, 1, 0, Theme::accent, { 12.0f, false });
        pelto::controls::paintSegments (g, { x0 + 464.0f, y, 240.0f, 30.0f }, { "A", "A + B", "B" }, navFont, -1, 1,
                                        Theme::layerB, { 12.0f, false });
        // This stacked pair is 58 tall while the rows step by 46, so it reaches into the next row.
        // That works because it starts at x0 + 720 and the glass panel below ends at x0 + 630.
        pelto::controls::paintSegments (g, { x0 + 720.0f, y, 68.0f, 58.0f }, { "Clip", "Limit" }, Fonts::forRole (ctl::segmentVertical),
                                        1, -1, Theme::accent, { 8.0f, true });

        y += 46.0f;
        // Glow path: an envelope-like curve, and a glass panel holding a readout.
        juce::Path curve;
        const juce::Rectangle<float> env (x0, y, 380.0f, 110.0f);
        g.setColour (Theme::canvasLift);
        g.fillRoundedRectangle (env, 8.0f);
        // The curve starts at the bottom left, rises in a straight line to its peak, then falls
        // along one cubic to the bottom right. The background is filled before it, or it would
        // cover the glow.
        curve.startNewSubPath (env.getX() + 10.0f, env.getBottom() - 10.0f);
        curve.lineTo (env.getX() + 40.0f, env.getY() + 14.0f);
        curve.cubicTo (env.getX() + 110.0f, env.getY() + 60.0f, env.getX() + 200.0f, env.getBottom() - 20.0f,
                       env.getRight() - 10.0f, env.getBottom() - 10.0f);
        Theme::glowPath (g, curve, Theme::accent, 2.0f, 6.0f);
        juce::Path curveB;
        // Shares the first curve's starting point but peaks lower (40 below the top, not 14) and
        // ends sooner. It is drawn second, so it lies over the first.
        curveB.startNewSubPath (env.getX() + 10.0f, env.getBottom() - 10.0f);
        curveB.lineTo (env.getX() + 24.0f, env.getY() + 40.0f);
        curveB.cubicTo (env.getX() + 80.0f, env.getY() + 80.0f, env.getX() + 140.0f, env.getBottom() - 14.0f,
                        env.getX() + 260.0f, env.getBottom() - 10.0f);
        Theme::glowPath (g, curveB, Theme::layerB, 1.6f, 4.0f);

        const juce::Rectangle<float> glass (x0 + 410.0f, y + 6.0f, 220.0f, 96.0f);
        Theme::glassPanel (g, glass, 12.0f, 1.0f);
        text (g, role::section, "Decay", glass.getX() + 16.0f, glass.getY() + 12.0f, 180.0f, 16.0f);
        // The literal is split because a hex escape takes in every hex digit after it: joined up,
        // the 6 would become part of the last escape. The three bytes are the UTF-8 minus sign,
        // which needs fromUTF8 since it is not ASCII.
        text (g, role::valueLg, juce::String::fromUTF8 ("\xE2\x88\x92" "6.0"), glass.getX() + 16.0f, glass.getY() + 36.0f, 80.0f, 24.0f,
              juce::Justification::centredLeft, 24.0f);
        text (g, role::unit, "dB", glass.getX() + 92.0f, glass.getY() + 42.0f, 40.0f, 16.0f);
        text (g, role::hint, "glass panel, shadow 1.0", glass.getX() + 16.0f, glass.getBottom() - 24.0f, 190.0f, 14.0f);
    }

    // Dials.
    {
        const juce::Rectangle<float> area (24, 544, 1232, 210);
        card (g, area, "Dials");
        float x = area.getX() + 20.0f;
        const float y = area.getY() + 40.0f;
        struct Small
        {
            const char* name;
            float value, origin;
            juce::Colour hue;
            bool dimmed, hover;
        };
        // An origin of 0 is for one-way dials; the bipolar pair uses 0.5 with one value on each
        // side of it, 0.25 and 0.8.
        const Small smalls[] = {
            { "0", 0.0f, 0.0f, Theme::accent, false, false },
            { "0.3", 0.3f, 0.0f, Theme::accent, false, false },
            { "0.7 hover", 0.7f, 0.0f, Theme::accent, false, true },
            { "1.0", 1.0f, 0.0f, Theme::accent, false, false },
            { "bipolar -", 0.25f, 0.5f, Theme::accent, false, false },
            { "bipolar +", 0.8f, 0.5f, Theme::accent, false, false },
            { "dimmed", 0.6f, 0.0f, Theme::accent, true, false },
            { "layer B", 0.65f, 0.0f, Theme::layerB, false, false },
            { "output", 0.65f, 0.0f, Theme::outHue, false, false },
            { "violet", 0.65f, 0.0f, juce::Colour (0xFFA98BFFu), false, false },
            { "orange", 0.65f, 0.0f, juce::Colour (0xFFFF9F43u), false, false },
            { "pink", 0.65f, 0.0f, juce::Colour (0xFFFF5FA2u), false, false },
            { "derived", 0.65f, 0.0f, juce::Colour (0xFF4AD07Au), false, false },
        };
        for (const auto& s : smalls)
        {
            dial (laf, g, x + 10.0f, y + 8.0f, 48.0f, s.value, s.hue, s.origin, s.dimmed, s.hover);
            // x + 34 is the dial's centre: an inset of 10 plus half of its 48 pixels.
            caption (g, s.name, x + 34.0f, y + 64.0f);
            x += 72.0f;
        }

        x = area.getX() + 20.0f;
        // The second row starts at 670, so its 64 pixel dials end at 734, above the card's bottom
        // edge at 754.
        const float y2 = y + 86.0f;
        const juce::String minus = juce::String::fromUTF8 ("\xE2\x88\x92");
        struct Large
        {
            pelto::lush::Parts parts;
            float value, origin;
            juce::Colour hue;
            bool dimmed, hover;
        };
        // The rows vary the readout as well as the arc: some have no unit, and the one with
        // 88888.88 is far longer than the rest, to show how a long number fits a 64 pixel dial.
        const Large larges[] = {
            { { "440", "Hz" }, 0.42f, 0.0f, Theme::accent, false, false },
            { { minus + "6.0", "dB" }, 0.36f, 0.5f, Theme::outHue, false, false },
            { { "1.23", "s" }, 0.61f, 0.0f, Theme::layerB, false, true },
            { { minus + "inf", {} }, 0.0f, 0.0f, Theme::outHue, false, false },
            { { "+7", "st" }, 0.65f, 0.5f, Theme::accent, false, false },
            { { "12.5", "kHz" }, 0.9f, 0.0f, juce::Colour (0xFFA98BFFu), false, false },
            { { "Hall", {} }, 0.5f, 0.0f, Theme::accent, true, false },
            { { minus + "88888.88", "ms" }, 0.8f, 0.0f, juce::Colour (0xFFFF9F43u), false, false },
        };
        for (const auto& l : larges)
        {
            dial (laf, g, x + 10.0f, y2, 64.0f, l.value, l.hue, l.origin, l.dimmed, l.hover, l.parts);
            x += 100.0f;
        }

        // The same dial through a real slider, bound by its text.
        pelto::lush::DialSlider slider;
        slider.setRange (-24.0, 24.0);
        slider.setValue (9.5, juce::dontSendNotification);
        // On a range of -24 to 24, the proportion 0.5 is 0 dB. The value 9.5 becomes (9.5 + 24) /
        // 48, about 0.698.
        slider.arcOrigin = 0.5f;
        slider.diameter = 64;
        slider.textFromValueFunction = [] (double v) { return juce::String (v, 1) + " dB"; };
        slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xFFFF5FA2u));
        slider.setBounds (0, 0, 76, 76);
        // Undoes the origin shift when this block ends; otherwise the stock widgets would be drawn
        // relative to this dial.
        juce::Graphics::ScopedSaveState saved (g);
        // A 64 pixel dial centred in the 76 pixel box has a margin of 6, so this offset lines it
        // up with the row at x + 10 and y2. setOrigin takes whole pixels, hence the casts.
        g.setOrigin ({ (int) x + 4, (int) y2 - 6 });
        laf.drawRotarySlider (g, 0, 0, 76, 76, (float) slider.valueToProportionOfLength (slider.getValue()), 0.0f, 0.0f, slider);
    }

    // Stock widgets through the look-and-feel.
    {
        const juce::Rectangle<float> area (24, 766, 1232, 150);
        card (g, area, "Stock widgets");
        const int x0 = (int) area.getX() + 16, y0 = (int) area.getY() + 40;

        // Each widget paints as if into its own component: origin at its corner, clipped to its bounds.
        auto at = [&g] (int x, int y, int w = 240, int h = 40)
        {
            g.saveState();
            g.setOrigin ({ x, y });
            g.reduceClipRegion (0, 0, w, h);
        };
        auto done = [&g] { g.restoreState(); };

        // One button serves all four samples. Its text, toggle and enabled state are set on the
        // object before each draw, while hover and pressed are passed as arguments, since no mouse
        // is involved.
        juce::TextButton button ("Save");
        button.setBounds (0, 0, 100, 30);
        const std::tuple<const char*, bool, bool, bool> buttons[] = {
            { "Save", false, false, true }, { "Hover", true, false, true }, { "On", false, true, true }, { "Disabled", false, false, false },
        };
        int x = x0;
        for (const auto& [label, hover, on, enabled] : buttons)
        {
            button.setButtonText (label);
            button.setToggleState (on, juce::dontSendNotification);
            button.setEnabled (enabled);
            at (x, y0);
            laf.drawButtonBackground (g, button, Theme::panel2, hover, false);
            laf.drawButtonText (g, button, hover, false);
            done();
            x += 110;
        }

        juce::ToggleButton toggle ("Piano keys");
        toggle.setBounds (0, 0, 140, 30);
        toggle.setToggleState (true, juce::dontSendNotification);
        at (x, y0);
        laf.drawToggleButton (g, toggle, false, false);
        done();
        x += 150;

        juce::ComboBox combo;
        combo.addItem ("Pink noise", 1);
        combo.setSelectedId (1, juce::dontSendNotification);
        combo.setBounds (0, 0, 150, 28);
        at (x, y0 + 1);
        laf.drawComboBox (g, 150, 28, false, 0, 0, 0, 0, combo);
        {
            // A combo box shows its text through a child label, which drawing the box alone does
            // not paint. A temporary label takes its place: the look positions and styles it, then
            // its bounds, font and colour are used to draw the text by hand.
            juce::Label label;
            laf.positionComboBoxText (combo, label);
            g.setColour (label.findColour (juce::Label::textColourId));
            g.setFont (label.getFont());
            g.drawText (combo.getText(), label.getBounds(), juce::Justification::centredLeft, false);
        }
        done();
        x += 160;

        juce::TextEditor editor;
        // Colours looked up through the editor now resolve in this look. It is detached again
        // after drawing, so it holds no reference to the look when the two are destroyed.
        editor.setLookAndFeel (&laf);
        editor.setBounds (0, 0, 120, 28);
        at (x, y0 + 1);
        laf.fillTextEditorBackground (g, 120, 28, editor);
        laf.drawTextEditorOutline (g, 120, 28, editor);
        // The editor itself is empty, so the sample text is drawn over its background at an inset
        // of 10.
        text (g, role::value, juce::String::fromUTF8 ("\xE2\x88\x92" "12.0 dB"), 10.0f, 0.0f, 100.0f, 28.0f);
        done();
        editor.setLookAndFeel (nullptr);
        x += 130;

        juce::Slider fader (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        fader.setBounds (0, 0, 200, 30);
        at (x, y0);
        // 140 is the thumb position in pixels along the 200 pixel track, not a slider value, so
        // the fader's own value is left alone. The two zeros are the minimum and maximum thumb
        // positions, which matter to multi-thumb styles.
        laf.drawLinearSlider (g, 0, 0, 200, 30, 140.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, fader);
        done();

        // Tooltip and a popup menu background with a section header.
        at (x0, y0 + 50, 200, 28);
        laf.drawTooltip (g, "Double-click to type a value", 200, 28);
        done();
        at (x0 + 220, y0 + 44, 220, 56);
        laf.drawPopupMenuBackground (g, 220, 56);
        laf.drawPopupMenuSectionHeader (g, { 0, 0, 220, 24 }, "Factory");
        // The highlighted item is painted by hand, after the background so that it stays visible.
        // It sits below the 24 pixel header, from 28 to 50 of the 56 pixel menu, inset by 2 on
        // each side, at 51 out of 255, or 20% opacity.
        g.setColour (Theme::accent.withAlpha ((juce::uint8) 51));
        g.fillRect (2, 28, 216, 22);
        text (g, role::label, "Bright Closed Hat", 16.0f, 28.0f, 190.0f, 22.0f, juce::Justification::centredLeft, 12.5f);
        done();
    }

    return image;
}
} // namespace

TEST (LookSpecimen, WritesTheSpecimenSheet)
{
    specimen::write (paintSpecimen(), "specimen-look.png");
}
