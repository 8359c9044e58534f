#include <gtest/gtest.h>

#include "tests/ui/look/ControlTestSupport.h"
#include "tests/ui/look/PixelProbe.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/Knob.h"

using namespace controltest;
using pelto::lush::ReadoutPill;

namespace
{
struct TestEditor : juce::AudioProcessorEditor
{
    explicit TestEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
};

ReadoutPill* pillOf (juce::Component& host)
{
    ReadoutPill* found = nullptr;
    for (auto* c : host.getChildren())
        if (auto* p = dynamic_cast<ReadoutPill*> (c))
        {
            EXPECT_EQ (found, nullptr) << "more than one readout";
            found = p;
        }
    return found;
}

void pressDial (Knob& knob, juce::ModifierKeys mods = left)
{
    auto e = mouse (knob.dial, { 27.0f, 27.0f }, mods);
    knob.dial.mouseDown (e);
    knob.mouseDown (e);
}
} // namespace

TEST (ReadoutPill, OnePillPerEditorSharedByItsKnobs)
{
    Tree tree;
    Knob lonely (tree.apvts, "tone", "Tone", {}, {}, Theme::accent);
    EXPECT_EQ (lonely.getPill(), nullptr); // no parent, no pill

    juce::Component window;
    auto editor = std::make_unique<TestEditor> (tree.processor);
    juce::Component panel;
    window.addAndMakeVisible (*editor);
    editor->addAndMakeVisible (panel);
    Knob a (tree.apvts, "tone", "Tone", {}, {}, Theme::accent);
    Knob b (tree.apvts, "decay", "Decay", {}, {}, Theme::layerB);
    panel.addAndMakeVisible (a);
    panel.addAndMakeVisible (b);

    auto* pill = a.getPill();
    ASSERT_NE (pill, nullptr);
    EXPECT_EQ (pill->getParentComponent(), editor.get()); // the nearest editor, not the window
    EXPECT_FALSE (pill->isVisible());
    EXPECT_EQ (b.getPill(), pill);
    EXPECT_EQ (pillOf (*editor), pill);
    EXPECT_EQ (pillOf (window), nullptr);

    // The empty pill: no texts, the violet accent, hidden, clickless and without focus.
    EXPECT_TRUE (pill->parts.number.isEmpty());
    EXPECT_EQ (pill->accent, juce::Colour (0xFFA98BFFu));
    EXPECT_EQ (pill->state, 0);
    EXPECT_EQ (pill->clock, nullptr);
    bool selfClicks = true, childClicks = true;
    pill->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);
    EXPECT_FALSE (pill->getWantsKeyboardFocus());

    // The pill goes with its editor; the knobs' references follow.
    juce::WeakReference<juce::Component> watch (pill);
    editor.reset();
    EXPECT_EQ (watch.get(), nullptr);
    EXPECT_EQ (a.pill.get(), nullptr);

    // Without an editor the topmost ancestor hosts the pill.
    juce::Component top, middle;
    top.addAndMakeVisible (middle);
    Knob c (tree.apvts, "tone", "Tone", {}, {}, Theme::accent);
    middle.addAndMakeVisible (c);
    EXPECT_EQ (c.getPill()->getParentComponent(), &top);
}

TEST (ReadoutPill, PressShowsTheValueAboveTheDial)
{
    Tree tree;
    juce::Component host;
    host.setBounds (0, 0, 400, 300);
    Knob knob (tree.apvts, "output", "Output", {}, {}, Theme::layerB);
    knob.setBounds (100, 100, 100, 90);
    host.addAndMakeVisible (knob);
    tree.set ("output", -6.0f);

    GestureCounter gestures (tree.processor);
    pressDial (knob, right); // a pop-up click shows nothing
    EXPECT_EQ (pillOf (host), nullptr);
    EXPECT_EQ (gestures.begun, 0);

    pressDial (knob);
    auto* pill = pillOf (host);
    ASSERT_NE (pill, nullptr);
    EXPECT_EQ (pill->owner.get(), &knob);
    EXPECT_EQ (pill->accent, Theme::layerB);
    EXPECT_EQ (pill->anchor, (juce::Rectangle<float> (29.0f, 15.0f, 42.0f, 42.0f)));
    EXPECT_EQ (pill->state, 2);
    EXPECT_TRUE (pill->isVisible());
    EXPECT_FLOAT_EQ (pill->alpha, 1.0f); // off screen there is no fade
    const auto shown = koband::formatParts (tree.param ("output"), -6.0f);
    EXPECT_EQ (pill->parts.number, shown.number);
    EXPECT_TRUE (pill->parts.number.startsWith (juce::String::fromUTF8 ("\xE2\x88\x92" "6")));
    EXPECT_EQ (pill->parts.unit, "dB");
    EXPECT_FALSE (pill->fine);

    // The box: texts plus padding, 6 px above the dial square (129, 115) in the host.
    const auto look = ReadoutPill::Look::fromRoles();
    const float content = pelto::controls::textWidth (look.value, pill->parts.number) + 6.0f
                          + pelto::controls::textWidth (look.unit, "dB");
    const int boxW = (int) std::ceil (content + 18.0f);
    EXPECT_EQ (pill->boxWidth(), boxW);
    EXPECT_EQ (pill->getBounds(), (juce::Rectangle<int> (juce::roundToInt (150.0f - (float) boxW / 2.0f - 16.0f), 69, boxW + 32, 56)));

    // A value change updates the texts and the box.
    tree.set ("output", 3.0f);
    EXPECT_EQ (pill->parts.number, koband::formatParts (tree.param ("output"), 3.0f).number);

    // FINE widens the box by its width plus 6 px.
    pill->fine = true;
    EXPECT_EQ (pill->boxWidth(), (int) std::ceil (content + 18.0f + 6.0f + pelto::controls::textWidth (look.section, "FINE")));

    // Released off screen, the pill hides at once.
    auto up = mouse (knob.dial, { 27.0f, -40.0f }, left, 1, juce::Point<float> (27.0f, 27.0f));
    knob.dial.mouseUp (up);
    knob.mouseUp (up);
    EXPECT_EQ (pill->state, 0);
    EXPECT_FALSE (pill->isVisible());

    // A wheel step on the dial shows it at once; leaving the dial with the button held keeps it, leaving
    // without lets it go. Wheel and exit events on the knob itself, beside the dial, do nothing.
    knob.mouseWheelMove (mouse (knob, { 5.0f, 5.0f }, none), wheel (0.0f, 0.2f));
    EXPECT_EQ (pill->state, 0);
    knob.mouseWheelMove (mouse (knob.dial, { 27.0f, 27.0f }, none), wheel (0.0f, 0.2f));
    EXPECT_EQ (pill->state, 2);
    knob.mouseExit (mouse (knob.dial, { 80.0f, 27.0f }, left));
    EXPECT_EQ (pill->state, 2);
    knob.mouseExit (mouse (knob, { 80.0f, 27.0f }, none));
    EXPECT_EQ (pill->state, 2);
    knob.mouseExit (mouse (knob.dial, { 80.0f, 27.0f }, none));
    EXPECT_EQ (pill->state, 0);
}

TEST (ReadoutPill, PlacementKeepsTwoPixelsInsideTheParent)
{
    struct Case
    {
        juce::Rectangle<float> dial;
        int boxW;
        float alpha;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { { 100, 100, 42, 42 }, 60, 1.0f, { 75, 54, 92, 56 } },  // box bottom 6 px above the dial
        { { 100, 100, 42, 42 }, 60, 0.0f, { 75, 58, 92, 56 } },  // 4 px lower while transparent
        { { 100, 100, 42, 42 }, 60, 0.5f, { 75, 56, 92, 56 } },
        { { 100, 10, 42, 42 }, 60, 1.0f, { 75, -14, 92, 56 } },  // pushed down to 2 px from the top
        { { 0, 100, 42, 42 }, 60, 1.0f, { -14, 54, 92, 56 } },   // 2 px from the left edge
        { { 370, 100, 42, 42 }, 60, 1.0f, { 322, 54, 92, 56 } }, // 2 px from the right edge of 400
        { { 100, 100, 42, 42 }, 500, 1.0f, { -14, 54, 428, 56 } }, // wider than the parent
    };
    for (const auto& c : cases)
        EXPECT_EQ (ReadoutPill::boundsFor (c.dial, c.boxW, c.alpha, 400, 300), c.bounds) << c.dial.toString();
}

TEST (ReadoutPill, ClockStepsHoverHoldAndFades)
{
    Tree tree;
    juce::Component host;
    host.setBounds (0, 0, 400, 300);
    auto knob = std::make_unique<Knob> (tree.apvts, "tone", "Tone", juce::String(), juce::String(), Theme::accent);
    knob->setBounds (100, 100, 100, 90);
    host.addAndMakeVisible (*knob);
    auto* pill = knob->getPill();
    pill->owner = knob.get();
    pill->anchor = knob->dialArea.toFloat();

    // Waiting: shows once 300 ms have passed since the hover began.
    pill->state = 1;
    pill->hoverStart = 1000.0;
    pill->tick (1299.0);
    EXPECT_EQ (pill->state, 1);
    EXPECT_FALSE (pill->isVisible());
    pill->tick (1300.0);
    EXPECT_EQ (pill->state, 2);
    EXPECT_TRUE (pill->isVisible());

    // Fading in over 90 ms, rising as it goes.
    pill->alpha = 0.0f;
    pill->fadeStart = 2000.0;
    pill->tick (2045.0);
    EXPECT_FLOAT_EQ (pill->alpha, 0.5f);
    EXPECT_EQ (pill->getAlpha(), 128.0f / 255.0f);
    const int halfY = pill->getY();
    pill->tick (2100.0);
    EXPECT_FLOAT_EQ (pill->alpha, 1.0f);
    EXPECT_EQ (pill->getY(), halfY - 2);

    // Held 600 ms after the release, then fading out over 90 ms, then hidden.
    pill->releasedAt = 3000.0;
    pill->tick (3600.0);
    EXPECT_FLOAT_EQ (pill->alpha, 1.0f);
    pill->tick (3630.0);
    EXPECT_NEAR (pill->alpha, 2.0f / 3.0f, 1e-5f);
    pill->tick (3620.0); // never brighter during the fade-out
    EXPECT_NEAR (pill->alpha, 2.0f / 3.0f, 1e-5f);
    pill->tick (3689.9);
    EXPECT_EQ (pill->state, 2);
    pill->tick (3690.0);
    EXPECT_EQ (pill->state, 0);
    EXPECT_FALSE (pill->isVisible());

    // Release before the delay: it never shows.
    pill->state = 1;
    pill->release (*knob);
    EXPECT_EQ (pill->state, 0);
    pill->state = 1;
    pill->release (host); // only the owner can release
    EXPECT_EQ (pill->state, 1);

    // The owner deleted: the next step hides the pill.
    pill->state = 2;
    pill->setVisible (true);
    knob.reset();
    pill->tick (5000.0);
    EXPECT_EQ (pill->state, 0);
    EXPECT_FALSE (pill->isVisible());
}

TEST (ReadoutPill, PaintsBoxTextsAndFineMark)
{
    ReadoutPill pill (ReadoutPill::Look::fromRoles());
    pill.parts = { "440", "Hz" };
    pill.fine = true;
    pill.accent = Theme::layerB;
    pill.setBounds (0, 0, pill.boxWidth() + 32, 56);

    const juce::Colour grey (0xFF808080u);
    const auto image = snapshot (pill, grey);
    // The box fill sits inside the outline; the shadow darkens below it.
    EXPECT_COLOUR_NEAR (image.getPixelAt (20, 20), juce::Colour (0xFF1B1E24u), 8);
    EXPECT_LT (lookprobe::brightness (image.getPixelAt (pill.getWidth() / 2, 46)), lookprobe::brightness (grey) - 30);
    // The FINE mark ends 9 px before the box's right edge, in the accent.
    const auto fine = lookprobe::boundsWhere (image, { 18, 19, pill.getWidth() - 36, 18 }, [] (juce::Colour c)
                                              { return lookprobe::channelDistance (c, Theme::layerB) < 40; });
    ASSERT_FALSE (fine.isEmpty());
    EXPECT_NEAR (fine.getRight(), pill.getWidth() - 16 - 9, 3);
    // The number starts at x = 25 in the brightest ink.
    const auto number = lookprobe::boundsWhere (image, { 0, 18, 60, 20 }, lookprobe::greyInk (230));
    ASSERT_FALSE (number.isEmpty());
    EXPECT_NEAR (number.getX(), 25, 2);
}

TEST (ReadoutPill, ValueRowShrinksThenNarrowsThenSqueezes)
{
    namespace role = pelto::tokens::type;
    const pelto::lush::ReadoutFonts fonts { Fonts::forRole (role::value), Fonts::forRole (role::unit) };
    const pelto::lush::Parts full { "1.23", "s" }, narrow { "1.2", "s" };
    auto paint = [&] (int width, pelto::lush::Parts parts, pelto::lush::Parts narrowParts)
    {
        auto image = lookprobe::canvas (width, 15);
        juce::Graphics g (image);
        pelto::lush::paintReadout (g, { 0.0f, 0.0f, (float) width, 15.0f }, parts, narrowParts, fonts, false);
        return lookprobe::inkBounds (image, juce::Colours::black, 40);
    };

    const float fullWidth = pelto::controls::textWidth (fonts.value, full.number) + 2.0f + pelto::controls::textWidth (fonts.unit, "s");
    const auto small = fonts.value.withHeight (11.0f);
    ASSERT_LT (pelto::controls::textWidth (small, full.number), pelto::controls::textWidth (fonts.value, full.number));
    const float smallWidth = pelto::controls::textWidth (small, full.number) + 2.0f + pelto::controls::textWidth (fonts.unit, "s");
    const float narrowWidth = pelto::controls::textWidth (small, narrow.number) + 2.0f + pelto::controls::textWidth (fonts.unit, "s");
    ASSERT_LT (narrowWidth, smallWidth);

    // Room for everything: centred at full size.
    const auto wide = paint (80, full, narrow);
    EXPECT_NEAR (wide.getCentreX(), 40, 2);
    EXPECT_NEAR (wide.getWidth(), fullWidth, 3);

    // Each step takes the first form that fits.
    EXPECT_NEAR (paint ((int) std::ceil (smallWidth) + 3, full, narrow).getWidth(), smallWidth, 3);
    EXPECT_NEAR (paint ((int) std::ceil (narrowWidth) + 3, full, narrow).getWidth(), narrowWidth, 3);

    // Too narrow for the narrow form too: squeezed into the row less 2 px.
    const auto squeezed = paint (16, full, narrow);
    EXPECT_LE (squeezed.getWidth(), 15);
    EXPECT_GE (squeezed.getX(), 0);

    // Without a number nothing is drawn.
    EXPECT_TRUE (paint (80, {}, narrow).isEmpty());
}
