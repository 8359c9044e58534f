#include <gtest/gtest.h>

#include "tests/ui/look/ControlTestSupport.h"
#include "tests/ui/look/PixelProbe.h"
#include "ui/look/ControlRules.h"
#include "ui/look/Crossfader.h"
#include "ui/look/Theme.h"
#include "ui/look/TriggerPad.h"

using namespace controltest;

namespace
{
juce::Image paintPad (TriggerPad& pad, bool highlighted, bool down)
{
    auto image = lookprobe::canvas (pad.getWidth(), pad.getHeight());
    juce::Graphics g (image);
    pad.paintButton (g, highlighted, down);
    return image;
}
} // namespace

TEST (TriggerPad, GlowLevelByState)
{
    struct Case
    {
        float flash;
        bool highlighted, down;
        float level;
    };
    const Case cases[] = {
        { 0.0f, false, false, 0.0f }, { 0.0f, true, false, 0.22f }, { 0.0f, true, true, 0.6f },
        { 0.5f, true, true, 1.0f },   { 0.3f, false, false, 0.3f }, { 1.0f, true, false, 1.0f },
        { 0.0f, false, true, 0.6f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (TriggerPad::level (c.flash, c.highlighted, c.down), c.level);

    // Alphas as bytes: a fraction times 255, rounded.
    const std::pair<float, int> alphas[] = { { 0.45f, 115 }, { 0.56f, 143 }, { 0.0396f, 10 }, { 0.176f, 45 }, { 0.95f, 242 }, { 1.4f, 255 }, { -1.0f, 0 } };
    for (const auto& [fraction, byte] : alphas)
        EXPECT_EQ (pelto::controls::withAlphaFraction (Theme::accent, fraction).getAlpha(), byte) << fraction;
}

TEST (TriggerPad, PaintsFaceRimGlowAndTriangle)
{
    TriggerPad pad ("Play Layer A (synth) only", Theme::accent);
    pad.setSize (30, 30);
    EXPECT_TRUE (pad.getName().isEmpty());
    EXPECT_TRUE (pad.getButtonText().isEmpty());
    EXPECT_EQ (pad.getTooltip(), "Play Layer A (synth) only");
    EXPECT_FLOAT_EQ (pad.flash, 0.0f);
    EXPECT_FALSE (pad.getClickingTogglesState());

    const auto rest = paintPad (pad, false, false);
    // The play triangle (11.5, 9.5), (11.5, 20.5), (20, 15) is solid ink1 whatever the state.
    for (const auto& p : { juce::Point<int> (13, 15), juce::Point<int> (12, 11), juce::Point<int> (17, 15) })
        EXPECT_EQ (rest.getPixelAt (p.x, p.y), Theme::ink1) << p.toString();
    EXPECT_EQ (rest.getPixelAt (10, 15), rest.getPixelAt (5, 15)); // left of it: the face
    EXPECT_NE (rest.getPixelAt (10, 15), Theme::ink1);
    EXPECT_EQ (paintPad (pad, true, true).getPixelAt (13, 15), Theme::ink1);

    // The rim in the accent, brighter under the mouse.
    const auto rim = rest.getPixelAt (15, 1);
    EXPECT_GT (rim.getBlue(), rim.getRed() + 40);
    EXPECT_GT (lookprobe::brightness (paintPad (pad, true, false).getPixelAt (15, 1)), lookprobe::brightness (rim));

    // A resting face is the raised gradient, with no glow; hover and a flash add the accent glow.
    const auto face = rest.getPixelAt (5, 15);
    EXPECT_COLOUR_NEAR (face, juce::Colour (0xFF181A20u), 4);
    const auto hover = paintPad (pad, true, false).getPixelAt (5, 15);
    EXPECT_GT (hover.getBlue(), face.getBlue() + 6);

    // Inside the rim, the glow's outer stroke shows only above the threshold.
    const auto inner = rest.getPixelAt (2, 15);
    pad.flash = 0.005f;
    EXPECT_EQ (paintPad (pad, false, false).getPixelAt (2, 15), inner);
    pad.flash = 0.02f;
    EXPECT_GT (lookprobe::channelDistance (paintPad (pad, false, false).getPixelAt (2, 15), inner), 8);

    // Saturated: the glow fill at 0.18 of the accent over the face.
    pad.flash = 1.0f;
    const auto full = paintPad (pad, false, false).getPixelAt (5, 15);
    EXPECT_NEAR (full.getGreen(), face.getGreen() + (0xD6 - face.getGreen()) * 46 / 255, 4);
}

TEST (Crossfader, TrackThumbAndGrip)
{
    Crossfader fader;
    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::NoTextBox);
    fader.setRange (0.0, 100.0, 0.1);
    fader.setBounds (0, 0, 160, 24);

    // The editor's configuration: double-click and alt-click centre it.
    fader.setDoubleClickReturnValue (true, 50.0);

    struct Case
    {
        double value;
        juce::Rectangle<float> thumb;
    };
    const Case cases[] = { { 50.0, { 65, 3, 30, 18 } }, { 0.0, { -3, 3, 30, 18 } }, { 100.0, { 133, 3, 30, 18 } } };
    for (const auto& c : cases)
    {
        fader.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (Crossfader::thumbAt ((float) fader.getPositionOfValue (c.value), 24), c.thumb) << c.value;
    }

    fader.setValue (50.0, juce::dontSendNotification);
    const auto image = snapshot (fader);
    // The grip: opaque white on row 4 from x 70 to 90.
    for (int x = 70; x < 90; ++x)
        ASSERT_EQ (image.getPixelAt (x, 4), juce::Colours::white) << x;
    EXPECT_NE (image.getPixelAt (69, 4), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (90, 4), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (80, 5), juce::Colours::white);
    // The track runs from the Layer A colour to the Layer B colour whatever the value.
    EXPECT_COLOUR_NEAR (image.getPixelAt (2, 12), Theme::accent, 12);
    EXPECT_COLOUR_NEAR (image.getPixelAt (157, 12), Theme::layerB, 12);
    // The thumb's face is light.
    EXPECT_GT (lookprobe::brightness (image.getPixelAt (80, 12)), 3 * 0xC0);

    // At 0 the thumb is clipped at the left edge.
    fader.setValue (0.0, juce::dontSendNotification);
    const auto atZero = snapshot (fader);
    EXPECT_GT (lookprobe::brightness (atZero.getPixelAt (0, 12)), 3 * 0xC0);
    EXPECT_EQ (atZero.getPixelAt (2, 4), juce::Colours::white);

    fader.mouseDoubleClick (mouse (fader, { 20.0f, 12.0f }, left, 2));
    EXPECT_DOUBLE_EQ (fader.getValue(), 50.0);
    fader.setValue (10.0, juce::dontSendNotification);
    fader.mouseDown (mouse (fader, { 120.0f, 12.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
    fader.mouseUp (mouse (fader, { 120.0f, 12.0f }));
    EXPECT_DOUBLE_EQ (fader.getValue(), 50.0);
}
