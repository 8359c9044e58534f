// The preset bar: its regions at each width, which press and release make a click, the nine callbacks,
// tooltips, the preset field's texts and the painted states.
#include <gtest/gtest.h>

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/PixelProbe.h"
#include "ui/views/PresetBar.h"
#include "ui/views/ViewEvents.h"

namespace
{
using Region = PresetBar::Region;
using viewtest::click;

// Only x and width vary from region to region. Top 8 and height 28 are the same for the whole row,
// so the comparison supplies them.
struct Expected
{
    Region region;
    int x, w;
};

// Looks the region up in the bar's current layout, so clicks keep finding their target when the
// geometry changes. A region that is not listed gives a point far outside the bar, which hits
// nothing.
juce::Point<float> centreOf (const PresetBar& bar, Region region)
{
    for (const auto& r : bar.regions)
        if (r.region == region)
            return r.bounds.toFloat().getCentre();
    return { -100.0f, -100.0f };
}

// Counts every callback by name.
struct Recorder
{
    // Assigns all nine callbacks, replacing any set before. They capture this, so the recorder
    // must still exist whenever the bar is clicked.
    explicit Recorder (PresetBar& bar)
    {
        bar.onPrev = [this] { calls.add ("prev"); };
        bar.onNext = [this] { calls.add ("next"); };
        bar.onBrowse = [this] { calls.add ("browse"); };
        bar.onSave = [this] { calls.add ("save"); };
        bar.onUndo = [this] { calls.add ("undo"); };
        bar.onRedo = [this] { calls.add ("redo"); };
        bar.onDice = [this] { calls.add ("dice"); };
        bar.onDiceMenu = [this] { calls.add ("diceMenu"); };
        // The layer number goes into the entry, so a test can tell SOLO A, which sends 1, from
        // SOLO B, which sends 2.
        bar.onSolo = [this] (int layer) { calls.add ("solo" + juce::String (layer)); };
    }
    juce::StringArray calls;
};
} // namespace

// The row is laid out from left to right, and only the preset field stretches. When even its
// minimum does not fit, the regions at the right end are cut off at the bar's edge but stay in the
// list.
TEST (PresetBar, LaysOutTwelveRegionsAtEachWidth)
{
    struct Case
    {
        int width;
        std::vector<Expected> regions;
    };
    // Buttons are 4 px apart and dividers have 16 px on either side: save ends at 420, the divider
    // stands at 436 and undo starts at 453. At 600 px the piano slot starts at 562 and keeps 38 of
    // its 80 px. At 500 px SOLO B keeps 8 px, and the slot is left with no width at the edge.
    const Case cases[] = {
        { 800, { { Region::prev, 0, 28 }, { Region::browse, 32, 270 }, { Region::next, 306, 28 }, { Region::dice, 338, 28 },
                 { Region::save, 370, 50 }, { Region::divider1, 436, 1 }, { Region::undo, 453, 28 }, { Region::redo, 485, 28 },
                 { Region::divider2, 529, 1 }, { Region::soloA, 546, 66 }, { Region::soloB, 612, 66 },
                 { Region::pianoSlot, 682, 80 } } },
        { 700, { { Region::prev, 0, 28 }, { Region::browse, 32, 208 }, { Region::next, 244, 28 }, { Region::dice, 276, 28 },
                 { Region::save, 308, 50 }, { Region::divider1, 374, 1 }, { Region::undo, 391, 28 }, { Region::redo, 423, 28 },
                 { Region::divider2, 467, 1 }, { Region::soloA, 484, 66 }, { Region::soloB, 550, 66 },
                 { Region::pianoSlot, 620, 80 } } },
        { 600, { { Region::prev, 0, 28 }, { Region::browse, 32, 150 }, { Region::next, 186, 28 }, { Region::dice, 218, 28 },
                 { Region::save, 250, 50 }, { Region::divider1, 316, 1 }, { Region::undo, 333, 28 }, { Region::redo, 365, 28 },
                 { Region::divider2, 409, 1 }, { Region::soloA, 426, 66 }, { Region::soloB, 492, 66 },
                 { Region::pianoSlot, 562, 38 } } },
        { 500, { { Region::prev, 0, 28 }, { Region::browse, 32, 150 }, { Region::next, 186, 28 }, { Region::dice, 218, 28 },
                 { Region::save, 250, 50 }, { Region::divider1, 316, 1 }, { Region::undo, 333, 28 }, { Region::redo, 365, 28 },
                 { Region::divider2, 409, 1 }, { Region::soloA, 426, 66 }, { Region::soloB, 492, 8 },
                 { Region::pianoSlot, 500, 0 } } },
    };
    for (const auto& c : cases)
    {
        PresetBar bar;
        bar.setSize (c.width, 44);
        // Fatal on purpose: the loop below indexes both lists together and would run past the end
        // of the shorter one.
        ASSERT_EQ (bar.regions.size(), c.regions.size());
        for (size_t i = 0; i < c.regions.size(); ++i)
        {
            const auto& r = bar.regions[i];
            // The order of the list is checked too, not only the bounds.
            EXPECT_EQ (r.region, c.regions[i].region) << c.width << " #" << i;
            EXPECT_EQ (r.bounds, juce::Rectangle<int> (c.regions[i].x, 8, c.regions[i].w, 28)) << c.width << " #" << i;
        }
    }

    // The preset field fills the row exactly between 642 and 762 px.
    const std::pair<int, int> widths[] = { { 400, 150 }, { 641, 150 }, { 642, 150 }, { 700, 208 }, { 761, 269 },
                                           { 762, 270 }, { 1500, 270 } };
    // Everything except the field takes 492 px, so its width is the bar's minus 492, held between
    // 150 and 270. 700 gives 208 and 761 gives 269, while 641 would give 149 and is raised to 150.
    for (const auto& [bar, browse] : widths)
        EXPECT_EQ (PresetBar::browseWidth (bar), browse) << bar;
}

// A click counts only if press and release fall on the same region, so sliding off a button before
// letting go cancels it. Each case uses a fresh bar and recorder, so no state carries over.
TEST (PresetBar, PressAndReleaseOnTheSameRegionCallsItsCallbackOnce)
{
    struct Case
    {
        Region press, release;
        juce::ModifierKeys mods;
        const char* expected; // comma-separated calls
    };
    // Both mouse buttons are tried on the dice because they lead to different callbacks. The
    // dividers and the piano slot are regions without a callback, and a complete click on them
    // must stay silent.
    const Case cases[] = {
        { Region::next, Region::next, viewtest::leftButton, "next" },
        { Region::next, Region::prev, viewtest::leftButton, "" },
        { Region::prev, Region::prev, viewtest::leftButton, "prev" },
        { Region::browse, Region::browse, viewtest::leftButton, "browse" },
        { Region::save, Region::save, viewtest::leftButton, "save" },
        { Region::dice, Region::dice, viewtest::leftButton, "dice" },
        { Region::dice, Region::dice, viewtest::rightButton, "diceMenu" },
        // Ctrl-click is fine adjustment everywhere in the editor, so it is a plain click here.
        { Region::dice, Region::dice, viewtest::ctrlLeft, "dice" },
        { Region::soloA, Region::soloA, viewtest::leftButton, "solo1" },
        { Region::soloB, Region::soloB, viewtest::leftButton, "solo2" },
        { Region::soloA, Region::soloB, viewtest::leftButton, "" },
        { Region::divider1, Region::divider1, viewtest::leftButton, "" },
        { Region::divider2, Region::divider2, viewtest::leftButton, "" },
        { Region::pianoSlot, Region::pianoSlot, viewtest::leftButton, "" },
    };
    for (const auto& c : cases)
    {
        PresetBar bar;
        bar.setSize (800, 44);
        Recorder rec (bar);
        click (bar, centreOf (bar, c.press), centreOf (bar, c.release), c.mods);
        EXPECT_EQ (rec.calls.joinIntoString (","), c.expected) << (int) c.press << " -> " << (int) c.release;
    }

    // Undo and redo answer only while there is something to undo or redo.
    PresetBar bar;
    // A new bar starts with canUndo and canRedo false, so these first two clicks must be ignored.
    bar.setSize (800, 44);
    Recorder rec (bar);
    click (bar, centreOf (bar, Region::undo));
    click (bar, centreOf (bar, Region::redo));
    EXPECT_TRUE (rec.calls.isEmpty());
    // The flags are plain members read at the time of the click. Setting them is enough, with no
    // new layout needed.
    bar.canUndo = bar.canRedo = true;
    click (bar, centreOf (bar, Region::undo));
    click (bar, centreOf (bar, Region::redo));
    EXPECT_EQ (rec.calls.joinIntoString (","), "undo,redo");

    // Unassigned callbacks leave their regions inert.
    PresetBar inert;
    inert.setSize (800, 44);
    // With the flag set, the undo click gets past the check for something to undo and reaches the
    // callback that was never assigned. The loop has no expectations: it passes if no click throws
    // or crashes.
    inert.canUndo = true;
    for (const auto& r : inert.regions)
        click (inert, r.bounds.toFloat().getCentre());
}

TEST (PresetBar, TooltipsFollowTheRegionAndTheSoloState)
{
    PresetBar bar;
    bar.setSize (800, 44);
    // 1 stands for layer A, 2 for layer B. The soloed segment offers to lift the solo, while the
    // other one offers to move it.
    bar.soloLayer = 1;
    struct Case
    {
        Region region;
        const char* tip;
    };
    const Case cases[] = {
        { Region::prev, "Previous preset" },
        { Region::browse, "Browse presets" },
        { Region::next, "Next preset" },
        { Region::dice, "Dice: a new sound from parts of the factory presets. Right-click to choose what it may change. Undo takes it back." },
        { Region::save, "Save a preset, or make this sound the default for new instances" },
        { Region::undo, "Undo" }, // shown although there is nothing to undo
        { Region::redo, "Redo" },
        { Region::soloA, "Un-solo" },
        { Region::soloB, "Solo Layer B: hear only the sample (full level)" },
        { Region::divider1, "" },
        { Region::pianoSlot, "" },
    };
    // toInt drops the fraction, which matters for the dividers: a 1 px divider at 436 has its
    // centre at 436.5, and 436 is the only whole pixel inside it.
    for (const auto& c : cases)
        EXPECT_EQ (bar.getTooltipFor (centreOf (bar, c.region).toInt()), c.tip) << (int) c.region;

    // Changing the member swaps the two texts at once, so tooltips are made from the current state
    // on each request.
    bar.soloLayer = 2;
    EXPECT_EQ (bar.getTooltipFor (centreOf (bar, Region::soloA).toInt()), "Solo Layer A: hear only the synth (full level)");
    EXPECT_EQ (bar.getTooltipFor (centreOf (bar, Region::soloB).toInt()), "Un-solo");
    // At 800 px the last region ends at 762, so x = 790 is on the bar but in no region. The next
    // point is in line with the previous button but above the row, which starts at y = 8.
    EXPECT_EQ (bar.getTooltipFor ({ 790, 20 }), ""); // past the regions
    EXPECT_EQ (bar.getTooltipFor ({ 10, 2 }), "");   // above the row
}

// Hover marks what a click would act on. Dividers are found by the hit test but must not light up,
// so moving onto one also has to clear the highlight left by the button before it.
TEST (PresetBar, HoverFollowsClickableRegionsOnly)
{
    PresetBar bar;
    bar.setSize (800, 44);
    bar.mouseMove (viewtest::mouseAt (bar, centreOf (bar, Region::save)));
    EXPECT_EQ (bar.hover, Region::save);
    bar.mouseMove (viewtest::mouseAt (bar, centreOf (bar, Region::divider1)));
    EXPECT_EQ (bar.hover, Region::none);
    bar.mouseMove (viewtest::mouseAt (bar, centreOf (bar, Region::dice)));
    // The pointer was on the dice just before, so this shows that leaving the bar clears the
    // highlight.
    bar.mouseExit (viewtest::mouseAt (bar, { -5.0f, 0.0f }));
    EXPECT_EQ (bar.hover, Region::none);

    // Region edges: left and top inclusive.
    EXPECT_EQ (bar.regionAt ({ 32, 8 }), Region::browse);
    // The field covers x from 32 to 301 and y from 8 to 35. x = 31 falls into the 4 px gap after
    // the previous button, and y = 36 is the first row below. The last point is the field's bottom
    // right pixel.
    EXPECT_EQ (bar.regionAt ({ 31, 8 }), Region::none);
    EXPECT_EQ (bar.regionAt ({ 32, 36 }), Region::none);
    EXPECT_EQ (bar.regionAt ({ 301, 35 }), Region::browse);
}

// The category is measured first and placed at the right. The name gets what remains after a 10 px
// gap, and the modified mark is then taken out of the name's share.
TEST (PresetBar, ThePresetFieldSharesItsWidthBetweenNameMarkAndCategory)
{
    const juce::Rectangle<float> field (32.0f, 8.0f, 270.0f, 28.0f);
    // The text area has 12 px on the left and 10 px on the right, leaving 248 px. It runs from 32
    // + 12 = 44 to 292.
    const float avail = 270.0f - 12.0f - 10.0f;
    const auto section = Fonts::forRole (pelto::tokens::type::section, 0.0f);
    const auto title = Fonts::forRole (pelto::tokens::type::title, 0.0f);

    // An empty category shows FACTORY, right-aligned at the end of the text area.
    const auto plain = PresetBar::browseText (field, "Core Hat", {}, false);
    EXPECT_EQ (plain.category, "FACTORY");
    EXPECT_FLOAT_EQ (plain.categoryBox.getRight(), 44.0f + avail);
    // Boxes are slightly wider than the measured text, by 2 px for the category and 1 px for the
    // name. A short name takes only the width it needs and does not fill the free space.
    EXPECT_FLOAT_EQ (plain.categoryBox.getWidth(), pelto::controls::textWidth (section, "FACTORY") + 2.0f);
    EXPECT_FLOAT_EQ (plain.nameBox.getX(), 44.0f);
    EXPECT_FLOAT_EQ (plain.nameBox.getWidth(), pelto::controls::textWidth (title, "Core Hat") + 1.0f);
    EXPECT_TRUE (plain.starBox.isEmpty());

    // A long category takes at most 45 % of the text width.
    const auto longCategory = PresetBar::browseText (field, "Core Hat", "Extremely long category name for hats", false);
    // 45 % of 248 is 111.6 px. The cap keeps a long category from squeezing out the preset's name.
    EXPECT_FLOAT_EQ (longCategory.categoryBox.getWidth(), 0.45f * avail);

    // The modified mark's space comes from the name's, never from the category's.
    const juce::String longName ("A very long preset name that never fits in the field");
    const auto unmarked = PresetBar::browseText (field, longName, "Closed Hats", false);
    const auto marked = PresetBar::browseText (field, longName, "Closed Hats", true);
    // The measured text includes the space before the asterisk, so the mark can start right at the
    // end of the name's box and still stand apart from it.
    const float sw = pelto::controls::textWidth (title, " *") + 2.0f;
    // If the category moved with the mark, it would jump each time a preset became modified.
    EXPECT_EQ (marked.categoryBox, unmarked.categoryBox);
    EXPECT_FLOAT_EQ (marked.nameBox.getWidth(), unmarked.nameBox.getWidth() - sw);
    EXPECT_FLOAT_EQ (marked.starBox.getX(), marked.nameBox.getRight());
    EXPECT_FLOAT_EQ (marked.starBox.getWidth(), sw);
    // A name too long for its share fills it completely, up to exactly 10 px before the category.
    // Only with such a name does the mark have to take space away.
    EXPECT_FLOAT_EQ (unmarked.nameBox.getRight() + 10.0f, unmarked.categoryBox.getX());
}

TEST (PresetBar, PaintsTheActiveSoloSegmentAndDimsUnavailableUndo)
{
    PresetBar bar;
    bar.setSize (800, 44);
    bar.presetName = "Core Hat";
    bar.soloLayer = 1;
    bar.canUndo = false;
    bar.canRedo = true;

    // The canvas starts in the theme's background colour, so whatever the bar leaves unpainted has
    // a known colour in the counts below.
    auto image = lookprobe::canvas (800, 44, Theme::bg);
    {
        juce::Graphics g (image);
        // Paints straight into the image, so the test needs no window.
        bar.paintEntireComponent (g, false);
    }

    // Returns the whole rectangle, since the pixel checks search an area and not just a centre
    // point.
    auto regionOf = [&bar] (Region region)
    {
        for (const auto& r : bar.regions)
            if (r.region == region)
                return r.bounds;
        return juce::Rectangle<int>();
    };

    // The accent underline sits at the bottom of SOLO A's raised face; SOLO B has none.
    auto accentish = [] (juce::Colour c) { return lookprobe::channelDistance (c, Theme::accent) < 40; };
    const auto a = regionOf (Region::soloA), b = regionOf (Region::soloB);
    // Looks at the bottom 5 rows of SOLO A, 66 x 5 = 330 pixels, of which more than 40 must be
    // near the accent. The colour tolerance lets blended pixels count.
    EXPECT_GT (lookprobe::count (image, a.withTop (a.getBottom() - 5), accentish), 40);
    // Searches all of SOLO B and not just its bottom rows, so accent colour anywhere on the
    // inactive segment fails.
    EXPECT_EQ (lookprobe::count (image, b, accentish), 0);

    // Undo's arrow in ink4, redo's in ink2.
    EXPECT_LT (lookprobe::brightness (lookprobe::brightest (image, regionOf (Region::undo).reduced (6))),
               lookprobe::brightness (Theme::ink4) + 30);
    // Cutting 6 px from each side leaves the middle 16 x 16 px, away from the button's edge. The
    // brightest pixel there stands for the arrow. Undo gets an upper limit, ink4 plus 30, and redo
    // a lower one, ink2 minus 60, because smoothed thin strokes may not reach their full colour.
    EXPECT_GT (lookprobe::brightness (lookprobe::brightest (image, regionOf (Region::redo).reduced (6))),
               lookprobe::brightness (Theme::ink2) - 60);
}
