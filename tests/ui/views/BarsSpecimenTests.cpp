/*
 * Builds the views off screen, sets their state fields by hand and paints them into one image,
 * with no window or mouse involved. paintSpecimen works down the sheet card by card; a view is
 * sized, given its state and then drawn through a helper that moves the origin and clips. The FX
 * bars take their stage switches from the processor's parameters, so the processor has to be alive
 * while the sheet is painted. The test body makes no check of the pixels: the result is the
 * written picture.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"
#include "ui/look/Fonts.h"
#include "ui/look/KobandLookAndFeel.h"
#include "ui/views/DragOut.h"
#include "ui/views/FxBar.h"
#include "ui/views/PresetBar.h"
#include "ui/views/PresetBrowser.h"
#include "tests/ui/SpecimenSheet.h"

// Paints a specimen sheet of the header and strip views (the preset bar at three widths, the FX bar wide and
// narrow, the drag-out handle, the preset browser over a dimmed editor) into build/test/specimen-bars.png, for
// a person to look at beside the look sheet.
namespace
{
namespace role = pelto::tokens::type;

using specimen::card;
using specimen::text;

// Paints a component as if it sat at (x, y), clipped to its bounds.
template <typename Paint>
void at (juce::Graphics& g, int x, int y, int w, int h, Paint&& paint)
{
    // Restores the origin and the clip on return, so the next drawing starts again from the
    // sheet's own coordinates.
    juce::Graphics::ScopedSaveState saved (g);
    // The origin moves first, so the clip below is in the component's coordinates. The other way
    // round it would cut to the top left corner of the sheet.
    g.setOrigin ({ x, y });
    g.reduceClipRegion (0, 0, w, h);
    paint();
}

// Draws the component with its children at its current size, so setSize has to come first; an
// empty component would be clipped away.
void component (juce::Graphics& g, juce::Component& c, int x, int y)
{
    at (g, x, y, c.getWidth(), c.getHeight(), [&] { c.paintEntireComponent (g, false); });
}

// The text gets a box 14 px high; longer notes pass a larger width than the default.
void caption (juce::Graphics& g, const juce::String& s, float x, float y, float w = 420.0f)
{
    text (g, role::hint, s, x, y, w, 14.0f);
}

std::vector<PresetBrowser::Item> browserItems()
{
    std::vector<PresetBrowser::Item> items;
    const char* closed[] = { "Core Hat", "Bright Closed Hat 01", "Dark Tick", "Punchy Trap Hat", "Tight Chick", "Dusty Closed 02" };
    const char* open[] = { "Open Sizzle", "Washy Open Hat", "Half Open 03" };
    const char* kits[] = { "Tape Ride", "Vinyl Crash", "Dusty Shaker" };
    const char* mixed[] = { "Glass Shaker", "Brass Hat", "Tin Roof" };
    const char* user[] = { "My Hat", "Late Night Ride", "A preset with a very long name that does not fit in its row at all" };
    // Runs on through all the groups, from 0 for Core Hat to 17 for the last user preset, so no
    // two items share an index.
    int index = 0;
    for (auto* n : closed) items.push_back ({ n, "Closed Hats", index++, true });
    for (auto* n : open) items.push_back ({ n, "Open Hats", index++, true });
    // The false marks the whole group as unavailable, which is the "not installed" case in the
    // caption.
    for (auto* n : kits) items.push_back ({ n, "Library Kits", index++, false });
    // Wrapped in a juce::String to compare the characters; two plain char pointers would compare
    // addresses.
    for (auto* n : mixed) items.push_back ({ n, "Mixed", index++, juce::String (n) != "Brass Hat" });
    for (auto* n : user) items.push_back ({ n, "Your presets", index++, true });
    return items;
}

// Changes the processor it is given: five FX stages are switched on and stay on after the return.
juce::Image paintSpecimen (KobandAudioProcessor& processor)
{
    // Leaves room for the lowest item: the browser ends at 670 + 740 = 1410 and its caption at
    // 1432.
    constexpr int W = 1300, H = 1470;
    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);
    // Declared ahead of the browser that borrows it, so it lives longer.
    KobandLookAndFeel laf;

    specimen::backdrop (g, W, H, "Bars specimen: preset bar, FX bar, drag-out handle and preset browser");

    // Preset bar at three widths: modified, SOLO A lit, nothing to undo.
    {
        const juce::Rectangle<float> area (24, 70, 1252, 270);
        card (g, area, "Preset bar");
        struct Bar
        {
            int width;
            const char* name;
            const char* category;
            PresetBar::Region hover;
            const char* note;
        };
        const Bar bars[] = {
            { 900, "Bright Closed Hat 01", "Closed Hats", PresetBar::Region::none, "900 px: modified, SOLO A lit, undo unavailable" },
            { 700, "Washy Open Hat With A Long Name", "Open Hats", PresetBar::Region::save, "700 px: long name squeezed, Save hovered" },
            { 600, "Core Hat", "", PresetBar::Region::dice, "600 px: empty category, Dice hovered, piano slot cut" },
        };
        float y = area.getY() + 36.0f;
        for (const auto& b : bars)
        {
            // A new bar for each row, so no state carries over from the one before.
            PresetBar bar;
            bar.setSize (b.width, 44);
            bar.presetName = b.name;
            bar.category = b.category;
            bar.modified = true;
            bar.soloLayer = 1;
            // Undo off and redo on put both looks of these buttons side by side.
            bar.canUndo = false;
            bar.canRedo = true;
            bar.hover = b.hover;
            caption (g, b.note, area.getX() + 16.0f, y);
            component (g, bar, (int) area.getX() + 16, (int) y + 16);
            // The slot the editor fills with its piano-key button, outlined.
            for (const auto& r : bar.regions)
                if (r.region == PresetBar::Region::pianoSlot && ! r.bounds.isEmpty())
                {
                    // The cast picks the overload that counts alpha from 0 to 255, so 30 is about
                    // 12 percent; the float overload expects 0 to 1.
                    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 30));
                    // Region bounds are relative to the bar, so they are shifted by the same
                    // offset the bar was painted at.
                    g.drawRect (r.bounds.translated ((int) area.getX() + 16, (int) y + 16), 1);
                }
            // 16 px of caption, 44 px of bar and a gap of 16 px.
            y += 76.0f;
        }
    }

    // FX bar, wide with the focus ring and the FX view; narrow with the SOUND view.
    {
        const juce::Rectangle<float> area (24, 356, 1252, 180);
        card (g, area, "FX bar");
        const juce::StringArray names { "Heat", "Grit", "Sculpt", "Sweep", "Press", "Motion", "Relay", "Space" };
        // Paired with the names by position, so both lists must keep the same order.
        const juce::StringArray ids { "fxHeatOn", "fxGritOn", "fxSculptOn", "fxSweepOn", "fxPressOn", "fxMotionOn", "fxRelayOn", "fxSpaceOn" };
        // Set before either bar is built, since both show the same parameters. 1.0 is the
        // normalised value for on.
        for (const auto* id : { "fxHeatOn", "fxSculptOn", "fxPressOn", "fxSpaceOn", "fxMotionOn" })
            processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);

        koband::FxBar wide (names, ids, processor.apvts);
        wide.setSize (1220, 40);
        wide.view = koband::FxBar::View::fx;
        // Stages count from 0 in the lists above: 2 is Sculpt, and 5 in the next line is Motion.
        wide.selectedStage = 2;
        wide.hot = { koband::FxBar::Hit::bypassDot, 5 };
        const float y = area.getY() + 36.0f;
        caption (g, "1220 px, FX view, Sculpt selected, focus ring, Motion's dot hovered; Grit, Sweep, Relay off", area.getX() + 16.0f, y, 700.0f);
        // Calls paintBar directly to ask for the focus ring, which an off-screen bar cannot get
        // from real keyboard focus. The size repeats the one given to setSize, because at does the
        // clipping here.
        at (g, (int) area.getX() + 16, (int) y + 16, 1220, 40, [&] { wide.paintBar (g, true); });

        // The view is left at its default, which is the SOUND view the caption names.
        koband::FxBar narrow (names, ids, processor.apvts);
        narrow.setSize (640, 40);
        narrow.hot = { koband::FxBar::Hit::stageName, 1 };
        caption (g, "640 px, SOUND view: the hint and the last chips give way; Grit's caption hovered", area.getX() + 16.0f, y + 72.0f, 700.0f);
        component (g, narrow, (int) area.getX() + 16, (int) y + 88);
    }

    // Drag-out handle.
    {
        const juce::Rectangle<float> area (24, 552, 1252, 100);
        card (g, area, "Drag-out handle");
        const std::pair<const char*, int> states[] = { { "idle", 0 }, { "hover", 1 }, { "rendering", 2 } };
        float x = area.getX() + 16.0f;
        for (const auto& [name, state] : states)
        {
            DragOut drag;
            drag.setSize (104, 28);
            // At most one of the two flags is set; idle leaves both off.
            drag.hover = state == 1;
            drag.rendering = state == 2;
            caption (g, name, x, area.getY() + 36.0f, 104.0f);
            component (g, drag, (int) x, (int) area.getY() + 56);
            x += 140.0f;
        }
    }

    // Preset browser over a dimmed editor.
    {
        const int x0 = 40, y0 = 670;
        // Inside the lambda (0, 0) is the top left corner of the mock editor, and nothing paints
        // outside its 1220 by 740 px.
        at (g, x0, y0, 1220, 740, [&]
        {
            // A stand-in for the editor behind it: a header and two cards.
            g.setColour (Theme::groundLit);
            g.fillRoundedRectangle (0.0f, 0.0f, 1220.0f, 740.0f, 10.0f);
            PresetBar bar;
            bar.setSize (762, 44);
            bar.presetName = "Dark Tick";
            bar.category = "Closed Hats";
            // Centred: (1220 - 762) / 2 = 229.
            component (g, bar, 229, 10);
            card (g, { 20.0f, 70.0f, 580.0f, 300.0f }, "Layer A");
            card (g, { 620.0f, 70.0f, 580.0f, 300.0f }, "Layer B");

            // Painted last, so its dimming falls over the header and the cards.
            PresetBrowser browser;
            // The browser has no parent to inherit a look from, so it is set by hand.
            browser.setLookAndFeel (&laf);
            browser.isFavourite = [] (const juce::String& n) { return n == "Core Hat" || n == "Glass Shaker" || n == "Tape Ride"; };
            browser.setBounds (0, 0, 1220, 740);
            browser.items = browserItems();
            browser.currentName = "Dark Tick";
            // The list is derived from the items, so they have to be in place first; the filter
            // and the counts follow once both are set.
            browser.categories = PresetBrowser::categoryListFor (browser.items);
            browser.refilter (false);
            browser.recountCategories();
            // Rows count from 0 in the unfiltered order of browserItems: 4 is Tight Chick and 7 is
            // Washy Open Hat. They are set after refilter, so nothing it does to the rows can
            // replace them.
            browser.selectedRow = 4;
            browser.rows.hover = 7;
            browser.hoverCategory = 3;
            browser.paintEntireComponent (g, false);
            // Detached while both objects are alive, as JUCE expects no component to hold a look
            // that is being destroyed.
            browser.setLookAndFeel (nullptr);
        });
        // Drawn outside the lambda, since 748 px down is below the clip of the mock editor.
        caption (g, "1220 x 740: Library Kits not installed, Brass Hat unavailable, Dark Tick current, Tight Chick selected, "
                    "Washy Open Hat hovered, Open Hats hovered in the list",
                 (float) x0, (float) y0 + 748.0f, 1000.0f);
    }
    return image;
}
} // namespace

TEST (BarsSpecimen, WritesTheSpecimenSheet)
{
    // Created before the processor and destroyed after it, so the processor spends its whole life
    // inside the temporary home.
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    specimen::write (paintSpecimen (processor), "specimen-bars.png");
}
