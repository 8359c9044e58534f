/*
 * Checks the painting helpers of the editor without opening one: how a card title is split and
 * coloured, where the lamp, badge, name and rule go in the title strip, and how the backdrop image
 * is sized. Layout is compared as numbers. Colours are read back from small images through
 * lookprobe, with a tolerance for the title ink.
 */
#include <gtest/gtest.h>

#include "ui/editor/EditorPainting.h"
#include "ui/look/Controls.h"
#include "ui/look/PixelProbe.h"
#include "ui/look/Theme.h"

using namespace koband::editor::painting;

// A badge is one character followed by two spaces. "A TONE" has a single space and keeps its whole
// text as the name.
TEST (EditorPainting, TitlesSplitIntoBadgeAndName)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "A  TONE", "A", "TONE" },
        { "B  ENVELOPE", "B", "ENVELOPE" },
        { "OUT  A + B", "", "OUT  A + B" }, // three characters before the spaces: no badge
        { "HEAT", "", "HEAT" },
        { "A TONE", "", "A TONE" },
    };
    for (const auto& [title, badge, name] : cases)
    {
        const auto parts = splitTitle (title);
        EXPECT_EQ (parts.badge, badge) << title;
        EXPECT_EQ (parts.name, name) << title;
    }
    EXPECT_EQ (titleHue ("OUT  A + B"), Theme::outHue);
    EXPECT_EQ (titleHue ("B  SAMPLE"), Theme::layerB);
    EXPECT_EQ (titleHue ("HEAT"), Theme::sourceHue);
}

TEST (EditorPainting, TitleStripLeavesRoomForTheLampAndDrawsARuleOnlyWhenThereIsRoom)
{
    const juce::Rectangle<int> card (100, 50, 200, 114);

    // The two flags say whether there is a lamp and a badge; the two widths are those of the badge
    // and name texts. The name's box is 2 pixels wider than its text, so 30 gives 32.
    const auto heat = layoutTitle (card, true, false, 0.0f, 30.0f);
    EXPECT_FLOAT_EQ (heat.name.getX(), 100 + 34.0f) << "12 of margin and 22 for the lamp";
    EXPECT_FLOAT_EQ (heat.name.getWidth(), 32.0f);
    EXPECT_TRUE (heat.badge.isEmpty());
    EXPECT_FLOAT_EQ (heat.rule.getX(), heat.name.getRight() + 8.0f);
    EXPECT_FLOAT_EQ (heat.rule.getY(), 50 + 12.0f);
    EXPECT_FLOAT_EQ (heat.rule.getRight(), 100 + 200 - 12.0f);

    const auto tone = layoutTitle (card, false, true, 7.0f, 30.0f);
    EXPECT_FLOAT_EQ (tone.badge.getX(), 112.0f);
    // The badge's box is 1 pixel wider than its text: 7 gives 8.
    EXPECT_FLOAT_EQ (tone.badge.getWidth(), 8.0f);
    EXPECT_FLOAT_EQ (tone.name.getX(), 112.0f + 8.0f + 8.0f) << "the name 8 pixels after the badge";

    // The rule needs more than 16 pixels to the right of the name: 8 of gap and more than 8 of line.
    const float title = 200 - 24 - 22;
    // The strip has 200 - 24 - 22 = 154 pixels for the title. A text of 135 makes a box of 137 and
    // leaves 17: 8 of gap and 9 of line. A text of 136 leaves 16, so the rule is dropped.
    EXPECT_TRUE (layoutTitle (card, true, false, 0.0f, title - 2.0f - 17.0f).rule.getWidth() > 8.0f);
    EXPECT_TRUE (layoutTitle (card, true, false, 0.0f, title - 2.0f - 16.0f).rule.isEmpty());
    EXPECT_FLOAT_EQ (layoutTitle (card, true, false, 0.0f, 1000.0f).name.getWidth(), title) << "a long name is cut at the strip";
}

TEST (EditorPainting, AStageThatIsOffDrawsItsTitleInInkThree)
{
    const juce::Rectangle<int> card (0, 0, 240, 114);
    // Paints one card and returns the brightest colour inside the name's box. The edges of the
    // letters are blended with the background, so the brightest pixel comes closest to the ink
    // itself.
    auto titleInk = [&] (bool on)
    {
        auto image = lookprobe::canvas (240, 114);
        {
            juce::Graphics g (image);
            paintCard (g, card, "HEAT", true, on);
        }
        // The box comes from the same layout function and font, which keeps the lamp out of the
        // probe.
        const auto name = layoutTitle (card, true, false, 0.0f,
                                       pelto::controls::textWidth (nameFont(), "HEAT")).name.toNearestInt();
        return lookprobe::brightest (image, name);
    };

    EXPECT_LE (lookprobe::channelDistance (titleInk (false), Theme::ink3), 12) << lookprobe::hex (titleInk (false));
    EXPECT_LE (lookprobe::channelDistance (titleInk (true), Theme::sourceHue), 12) << lookprobe::hex (titleInk (true));
}

TEST (EditorPainting, BackdropIsRenderedAtTheDisplayScale)
{
    // The second panel is empty and must do no harm to the rendering.
    const std::vector<Panel> panels { { { 10, 10, 100, 44 }, 10.0f }, { { 0, 0, 0, 0 }, 14.0f } };
    const auto image = renderBackdrop (300, 200, 2.0f, panels);
    EXPECT_EQ (image.getWidth(), 600);
    EXPECT_EQ (image.getHeight(), 400);
    // A scale of 0.5 is treated as 1, so the width stays at 300 instead of falling to 150.
    EXPECT_TRUE (renderBackdrop (300, 200, 0.5f, panels).getWidth() == 300) << "never below one pixel per point";
    EXPECT_TRUE (renderBackdrop (0, 200, 1.0f, panels).isNull());

    // Brighter at the top centre than in the bottom corners, and opaque.
    EXPECT_EQ (image.getPixelAt (300, 300).getAlpha(), 255);
    EXPECT_GT (lookprobe::brightness (image.getPixelAt (300, 390)), lookprobe::brightness (image.getPixelAt (2, 398)));
}
