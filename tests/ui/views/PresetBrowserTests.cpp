// The preset browser: its rectangles, word search, category counts and the not-installed form, favourites,
// keys and mouse, and that the row list paints only the rows it is asked to.
#include <gtest/gtest.h>
#include <set>

#include "ui/views/PresetBrowser.h"
#include "ui/views/ViewEvents.h"

namespace
{
using Item = PresetBrowser::Item;
using viewtest::key;
using viewtest::mouseAt;

std::vector<Item> sampleItems()
{
    return {
        { "Core Hat", "Closed Hats", 0, true },
        { "Bright Closed Hat 01", "Closed Hats", 1, true },
        { "Dark Tick", "Closed Hats", 2, true },
        { "Tape Ride", "Library Kits", 3, false },
        { "Vinyl Crash", "Library Kits", 4, false },
        { "Dusty Shaker", "Library Kits", 5, false },
        { "Glass Shaker", "Mixed", 6, true },
        { "Brass Hat", "Mixed", 7, false },
        { "My Hat", "Your presets", 8, true },
        { "Late Night Ride", "Your presets", 9, true },
    };
}

// A browser filled the way the editor fills it, at 1220 x 740.
struct Browser
{
    explicit Browser (std::vector<Item> list = sampleItems())
    {
        b.onPick = [this] (int index) { picks.push_back (index); };
        b.isFavourite = [this] (const juce::String& name) { return favourites.count (name) > 0; };
        b.toggleFavourite = [this] (const juce::String& name)
        {
            if (! favourites.erase (name))
                favourites.insert (name);
        };
        b.onClose = [this] { ++closes; };
        b.setBounds (0, 0, 1220, 740);
        b.items = std::move (list);
        b.currentName = "Dark Tick";
        b.categories = PresetBrowser::categoryListFor (b.items);
        b.refilter (false);
        b.recountCategories();
    }

    juce::StringArray visibleNames() const
    {
        juce::StringArray names;
        for (const int i : b.visible)
            names.add (b.items[(size_t) i].name);
        return names;
    }

    // Typing: the field's change callback runs on a later message, so it is called here directly.
    void search (const juce::String& text)
    {
        b.search.setText (text, false);
        ASSERT_TRUE (b.search.onTextChange != nullptr);
        b.search.onTextChange();
    }

    juce::Point<float> rowPoint (int row, float x = 200.0f) const { return { x, (float) (row * 30 + 15) }; }
    juce::Point<float> categoryPoint (int category) const
    {
        const auto area = b.categoryArea;
        return { (float) area.getX() + 40.0f, (float) (area.getY() + 30 * category - b.categoryScroll + 14) };
    }

    PresetBrowser b;
    std::vector<int> picks;
    std::set<juce::String> favourites;
    int closes = 0;
};
} // namespace

TEST (PresetBrowser, LaysOutThePanelAndItsPartsAt1220By740)
{
    Browser t;
    const auto geo = PresetBrowser::geometryFor (1220, 740);
    EXPECT_EQ (geo.panel, juce::Rectangle<int> (220, 64, 780, 540));
    EXPECT_EQ (t.b.search.getBounds(), juce::Rectangle<int> (236, 80, 748, 34));
    // The category list takes the 462 px beside the rows down to its last whole face: 15 rows.
    EXPECT_EQ (t.b.categoryArea, juce::Rectangle<int> (236, 126, 236, 15 * 30 - 2));
    // The rows take 14 whole rows of the 434 px above the footer.
    EXPECT_EQ (t.b.viewport.getBounds(), juce::Rectangle<int> (484, 126, 500, 14 * 30));
    EXPECT_EQ (t.b.footerArea, juce::Rectangle<int> (484, 566, 500, 22));
    EXPECT_EQ (t.b.rows.getWidth(), 500); // no scroll bar for ten rows
    EXPECT_EQ (t.b.rows.getHeight(), 300);

    // Any window at least 860 x 660 has the same panel, centred and 64 px from the top.
    for (const auto& [w, h] : { std::pair<int, int> { 860, 660 }, { 1600, 1000 }, { 2561, 1441 } })
    {
        const auto g = PresetBrowser::geometryFor (w, h);
        EXPECT_EQ (g.panel, juce::Rectangle<int> ((w - 780) / 2, 64, 780, 540)) << w;
        EXPECT_EQ (g.search.getX(), g.panel.getX() + 16) << w;
        EXPECT_EQ (g.footer.getBottom(), g.panel.getBottom() - 16) << w;
    }

    // A small window shrinks everything, never below zero.
    const auto tiny = PresetBrowser::geometryFor (100, 120);
    EXPECT_GE (tiny.list.getHeight(), 0);
    EXPECT_GE (tiny.categories.getHeight(), 0);
    EXPECT_GE (tiny.footer.getWidth(), 0);
}

TEST (PresetBrowser, SearchesEveryWordInNamesAndCategories)
{
    struct Case
    {
        const char* query;
        const char* names;
    };
    const Case cases[] = {
        { "", "Core Hat,Bright Closed Hat 01,Dark Tick,Tape Ride,Vinyl Crash,Dusty Shaker,Glass Shaker,Brass Hat,My Hat,Late Night Ride" },
        { "   ", "Core Hat,Bright Closed Hat 01,Dark Tick,Tape Ride,Vinyl Crash,Dusty Shaker,Glass Shaker,Brass Hat,My Hat,Late Night Ride" },
        { "  hat   CLOSED  ", "Core Hat,Bright Closed Hat 01,Dark Tick" }, // "closed" in the category counts too
        { "shaker", "Dusty Shaker,Glass Shaker" },
        { "your", "My Hat,Late Night Ride" },
        { "ride kits", "Tape Ride" },
        { "ride nothing", "" },
    };
    for (const auto& c : cases)
    {
        Browser t;
        t.search (c.query);
        EXPECT_EQ (t.visibleNames().joinIntoString (","), c.names) << "'" << c.query << "'";
    }

    // Typing clears the selection; the category narrows the search.
    Browser t;
    t.b.selectedRow = 2;
    t.search ("hat");
    EXPECT_EQ (t.b.selectedRow, -1);
    t.b.mouseDown (mouseAt (t.b, t.categoryPoint (t.b.categories.indexOf ("Mixed"))));
    EXPECT_EQ (t.visibleNames().joinIntoString (","), "Brass Hat");
    EXPECT_EQ (t.b.footerText(), "1 of 10  |  Up / Down auditions  |  Enter or Esc closes");
}

TEST (PresetBrowser, CountsCategoriesAndNamesThoseThatAreNotInstalled)
{
    Browser t;
    const auto& cats = t.b.categories;
    ASSERT_EQ (cats.joinIntoString (","), "All,Favourites,Closed Hats,Library Kits,Mixed,Your presets");
    EXPECT_EQ (t.b.categoryCounts, (std::vector<int> { 10, 0, 3, 3, 2, 2 }));
    EXPECT_EQ (t.b.missingCounts, (std::vector<int> { 4, 0, 0, 3, 1, 0 }));

    EXPECT_EQ (t.b.notInstalledText (3), "Library Kits (3, not installed)");
    EXPECT_EQ (t.b.notInstalledText (4), ""); // one of them is installed
    EXPECT_EQ (t.b.notInstalledText (0), ""); // "All" never says so

    // Even when every item is missing, "All" shows its count; the search text never changes the counts.
    std::vector<Item> missing { { "A", "Kits", 0, false }, { "B", "Kits", 1, false } };
    Browser m (missing);
    m.search ("zzz");
    m.b.recountCategories();
    EXPECT_EQ (m.b.notInstalledText (0), "");
    EXPECT_EQ (m.b.notInstalledText (2), "Kits (2, not installed)");
    EXPECT_EQ (m.b.categoryCounts, (std::vector<int> { 2, 0, 2 }));

    // Without a favourite test, Favourites is empty.
    Browser none;
    none.b.isFavourite = nullptr;
    none.favourites = { "Core Hat" };
    none.b.recountCategories();
    EXPECT_EQ (none.b.categoryCounts[1], 0);
}

TEST (PresetBrowser, AStarTogglesTheFavouriteWithoutPickingTheRow)
{
    Browser t;
    t.b.rows.mouseDown (mouseAt (t.b.rows, t.rowPoint (1, 15.0f)));
    EXPECT_EQ (t.favourites.count ("Bright Closed Hat 01"), 1u);
    EXPECT_TRUE (t.picks.empty());
    EXPECT_EQ (t.b.selectedRow, -1);
    EXPECT_EQ (t.b.categoryCounts[1], 1);

    // With Favourites shown, removing the last favourite empties the list.
    t.b.mouseDown (mouseAt (t.b, t.categoryPoint (1)));
    EXPECT_EQ (t.visibleNames().joinIntoString (","), "Bright Closed Hat 01");
    t.b.rows.mouseDown (mouseAt (t.b.rows, t.rowPoint (0, 15.0f)));
    EXPECT_TRUE (t.b.visible.empty());
    EXPECT_EQ (t.b.categoryCounts[1], 0);
    EXPECT_TRUE (t.b.footerText().startsWith ("0 of 10"));
    EXPECT_EQ (t.b.rows.getHeight(), 1);

    // A double-click on a star toggles twice and never closes.
    Browser d;
    d.b.rows.mouseDown (mouseAt (d.b.rows, d.rowPoint (0, 10.0f)));
    d.b.rows.mouseDoubleClick (mouseAt (d.b.rows, d.rowPoint (0, 10.0f)));
    d.b.rows.mouseDown (mouseAt (d.b.rows, d.rowPoint (0, 10.0f)));
    EXPECT_EQ (d.favourites.count ("Core Hat"), 0u);
    EXPECT_EQ (d.closes, 0);
}

TEST (PresetBrowser, ClickingARowPicksItAndADoubleClickCloses)
{
    Browser t;
    t.search ("hat");
    t.b.rows.mouseDown (mouseAt (t.b.rows, t.rowPoint (3)));
    t.b.rows.mouseDoubleClick (mouseAt (t.b.rows, t.rowPoint (3)));
    t.b.rows.mouseDown (mouseAt (t.b.rows, t.rowPoint (3)));
    EXPECT_EQ (t.picks, (std::vector<int> { 7, 7 })); // "Brass Hat"
    EXPECT_EQ (t.b.selectedRow, 3);
    EXPECT_EQ (t.closes, 1);

    // Below the last row nothing happens.
    t.b.rows.mouseDown (mouseAt (t.b.rows, t.rowPoint (9)));
    EXPECT_EQ (t.picks.size(), 2u);
}

TEST (PresetBrowser, KeysPickCloseOrPassThroughToTheSearchField)
{
    struct Case
    {
        int selectedBefore;
        int key;
        juce::ModifierKeys mods;
        bool used;
        int selectedAfter;
        std::vector<int> picks;
        int closes;
    };
    const Case cases[] = {
        { -1, juce::KeyPress::upKey, {}, true, 0, { 0 }, 0 },
        { -1, juce::KeyPress::downKey, {}, true, 0, { 0 }, 0 },
        { 4, juce::KeyPress::downKey, {}, true, 5, { 5 }, 0 },
        { 4, juce::KeyPress::upKey, {}, true, 3, { 3 }, 0 },
        { 0, juce::KeyPress::upKey, {}, true, 0, { 0 }, 0 },   // the first row again
        { 9, juce::KeyPress::downKey, {}, true, 9, { 9 }, 0 }, // the last row again
        { 14, juce::KeyPress::upKey, {}, true, 9, { 9 }, 0 },  // a selection past the end
        { 2, juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, false, 2, {}, 0 },
        { 2, juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, false, 2, {}, 0 },
        { 2, juce::KeyPress::returnKey, {}, true, 2, {}, 1 },
        { 2, juce::KeyPress::escapeKey, {}, true, 2, {}, 1 },
        { 2, juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, false, 2, {}, 0 },
        { 2, 'a', {}, false, 2, {}, 0 },
        { 2, juce::KeyPress::leftKey, {}, false, 2, {}, 0 },
    };
    for (const auto& c : cases)
    {
        Browser t;
        t.b.selectedRow = c.selectedBefore;
        EXPECT_EQ (t.b.keyPressed (key (c.key, c.mods), &t.b.search), c.used) << c.key;
        EXPECT_EQ (t.b.selectedRow, c.selectedAfter) << c.key;
        EXPECT_EQ (t.picks, c.picks) << c.key;
        EXPECT_EQ (t.closes, c.closes) << c.key;
    }

    // With no rows, Up and Down are used and do nothing.
    Browser empty (std::vector<Item> {});
    EXPECT_TRUE (empty.b.keyPressed (key (juce::KeyPress::upKey), &empty.b));
    EXPECT_TRUE (empty.b.keyPressed (key (juce::KeyPress::downKey), &empty.b));
    EXPECT_TRUE (empty.picks.empty());
    EXPECT_EQ (empty.b.footerText(), "0 of 0  |  Up / Down auditions  |  Enter or Esc closes");
}

TEST (PresetBrowser, KeysScrollThePickedRowIntoView)
{
    std::vector<Item> many;
    for (int i = 0; i < 40; ++i)
        many.push_back ({ "Preset " + juce::String (i), "Closed Hats", i, true });
    Browser t (many);
    EXPECT_EQ (t.b.rows.getWidth(), 500 - 8); // the scroll bar takes its width
    const int visibleHeight = t.b.viewport.getViewHeight();

    t.b.selectedRow = 13;
    t.b.keyPressed (key (juce::KeyPress::downKey), &t.b); // row 14 ends at 450, below the view
    EXPECT_EQ (t.b.viewport.getViewPositionY(), 450 - visibleHeight);
    t.b.keyPressed (key (juce::KeyPress::upKey), &t.b);   // row 13 is in view: nothing moves
    EXPECT_EQ (t.b.viewport.getViewPositionY(), 450 - visibleHeight);
    t.b.selectedRow = 1;
    t.b.keyPressed (key (juce::KeyPress::upKey), &t.b);   // row 0 above the view
    EXPECT_EQ (t.b.viewport.getViewPositionY(), 0);
}

TEST (PresetBrowser, ThePresetRowsRestOnWholeRowsWhateverScrollsThem)
{
    std::vector<Item> many;
    for (int i = 0; i < 40; ++i)
        many.push_back ({ "Preset " + juce::String (i), "Closed Hats", i, true });
    Browser t (many);
    auto& view = t.b.viewport;
    const int furthest = 40 * 30 - view.getViewHeight();
    ASSERT_EQ (view.getViewHeight() % 30, 0);

    // The scroll bar's drag lands between rows: the view moves on to the nearest row's top.
    for (const auto& [dragged, rests] : { std::pair<int, int> { 47, 60 }, { 44, 30 }, { 9999, furthest }, { 1, 0 } })
    {
        view.setViewPosition (0, dragged);
        EXPECT_EQ (view.getViewPositionY(), rests) << dragged;
    }

    // The wheel over the rows moves them by whole rows, as over the categories.
    const auto over = mouseAt (t.b, { 600.0f, 300.0f }).getEventRelativeTo (&t.b.rows);
    const juce::MouseWheelDetails click { 0.0f, -50.0f / 256.0f, false, false, false };
    const juce::MouseWheelDetails smooth { 0.0f, -0.05f, false, true, false };
    view.mouseWheelMove (over, click);
    EXPECT_EQ (view.getViewPositionY(), 30);
    for (int i = 0; i < 5; ++i)
        view.mouseWheelMove (over, smooth);
    EXPECT_EQ (view.getViewPositionY(), 60) << "a touch pad's steps make a row";
    for (int i = 0; i < 60; ++i)
        view.mouseWheelMove (over, click);
    EXPECT_EQ (view.getViewPositionY(), furthest);

    // Keys that walk to the last row leave every shown row whole.
    t.b.selectedRow = 38;
    t.b.keyPressed (key (juce::KeyPress::downKey), &t.b);
    EXPECT_EQ (view.getViewPositionY() % 30, 0);
    EXPECT_EQ (view.getViewPositionY() + view.getViewHeight(), 40 * 30);
}

TEST (PresetBrowser, APressOutsideThePanelAsksToClose)
{
    struct Case
    {
        juce::Point<float> p;
        int closes;
    };
    const Case cases[] = {
        { { 100.0f, 300.0f }, 1 }, { { 219.0f, 300.0f }, 1 }, { { 220.0f, 300.0f }, 0 }, { { 999.0f, 603.0f }, 0 },
        { { 1000.0f, 300.0f }, 1 }, { { 600.0f, 63.0f }, 1 }, { { 600.0f, 604.0f }, 1 },
    };
    for (const auto& c : cases)
    {
        Browser t;
        t.b.mouseDown (mouseAt (t.b, c.p));
        EXPECT_EQ (t.closes, c.closes) << c.p.toString();
        EXPECT_EQ (t.b.selectedCategory, 0);
        EXPECT_EQ (t.b.visible.size(), 10u);
    }

    // Without a close callback nothing happens.
    Browser t;
    t.b.onClose = nullptr;
    t.b.mouseDown (mouseAt (t.b, { 5.0f, 5.0f }));
    t.b.keyPressed (key (juce::KeyPress::escapeKey), &t.b);
}

TEST (PresetBrowser, CategoryHoverAndWheelStayWithinTheList)
{
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i)
        items.push_back ({ "P" + juce::String (i), "Category " + juce::String (i), i, true });
    Browser t (items); // 32 categories: 960 px in a 462 px area

    t.b.mouseMove (mouseAt (t.b, t.categoryPoint (3)));
    EXPECT_EQ (t.b.hoverCategory, 3);
    t.b.mouseMove (mouseAt (t.b, t.categoryPoint (3) + juce::Point<float> (0.0f, 15.0f))); // the 2 px gap
    EXPECT_EQ (t.b.hoverCategory, -1);

    const juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false };
    const juce::MouseWheelDetails up { 0.0f, 1.0f, false, false, false };
    const auto inside = t.categoryPoint (2);
    t.b.mouseWheelMove (mouseAt (t.b, inside), up);
    EXPECT_EQ (t.b.categoryScroll, 0);
    const int furthest = 32 * 30 - 2 - t.b.categoryArea.getHeight(); // the last face's bottom at the list's
    for (int i = 0; i < 20; ++i)
        t.b.mouseWheelMove (mouseAt (t.b, inside), down);
    EXPECT_EQ (t.b.categoryScroll, furthest);
    t.b.mouseWheelMove (mouseAt (t.b, { 600.0f, 300.0f }), up); // over the rows: not here
    EXPECT_EQ (t.b.categoryScroll, furthest);

    // The list moves by whole rows, whatever the wheel: one row for a wheel's click (about 23 px on X11), one
    // row for a touch pad's small steps once they add up to one.
    const juce::MouseWheelDetails click { 0.0f, 50.0f / 256.0f, false, false, false };
    const juce::MouseWheelDetails smooth { 0.0f, 0.05f, false, true, false };
    t.b.mouseWheelMove (mouseAt (t.b, inside), click);
    EXPECT_EQ (t.b.categoryScroll, furthest - 30);
    int steps = 0;
    while (t.b.categoryScroll == furthest - 30 && steps < 20)
    {
        t.b.mouseWheelMove (mouseAt (t.b, inside), smooth);
        EXPECT_EQ (t.b.categoryScroll % 30, 0);
        ++steps;
    }
    EXPECT_EQ (t.b.categoryScroll, furthest - 60);
    EXPECT_EQ (steps, 5) << "6 px a step, a row in five";
    t.b.mouseWheelMove (mouseAt (t.b, inside), down);
    EXPECT_EQ (t.b.categoryScroll, furthest);

    // Hover and clicks follow the scrolled faces.
    const int last = t.b.categories.size() - 1;
    t.b.mouseDown (mouseAt (t.b, t.categoryPoint (last)));
    EXPECT_EQ (t.b.selectedCategory, last);

    // With fewer categories than fit, the wheel never scrolls.
    Browser few;
    few.b.mouseWheelMove (mouseAt (few.b, few.categoryPoint (1)), down);
    EXPECT_EQ (few.b.categoryScroll, 0);
}

TEST (PresetBrowser, ALongCategoryListShowsWholeRowsAndWhereItStands)
{
    std::vector<Item> items;
    for (int i = 0; i < 17; ++i)
        items.push_back ({ "P" + juce::String (i), "Category " + juce::String (i), i, true });
    Browser t (items); // 19 categories, as the factory list with user presets has
    const auto A = t.b.categoryArea.toFloat();
    auto paint = [&]
    {
        juce::Image image (juce::Image::ARGB, 1220, 740, true);
        juce::Graphics g (image);
        t.b.paintEntireComponent (g, false);
        return image;
    };
    // Text ink in a band across the list just above its bottom edge: a cut row leaves its upper half there.
    auto inkAtTheBottom = [&] (const juce::Image& image)
    {
        int n = 0;
        for (int y = (int) A.getBottom() - 6; y < (int) A.getBottom(); ++y)
            for (int x = (int) A.getX() + 12; x < (int) A.getRight() - 30; ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
        return n;
    };

    const juce::MouseWheelDetails down { 0.0f, -50.0f / 256.0f, false, false, false };
    float lastThumbY = -1.0f;
    for (int position = 0; position <= 4; ++position)
    {
        SCOPED_TRACE (position);
        EXPECT_EQ (t.b.categoryScroll, 30 * position);
        const auto image = paint();
        EXPECT_EQ (inkAtTheBottom (image), 0) << "no row cut at the list's foot";

        const auto thumb = t.b.categoryScrollThumb();
        ASSERT_FALSE (thumb.isEmpty()) << "a cue that the list goes on";
        EXPECT_TRUE (A.contains (thumb));
        EXPECT_GT (thumb.getY(), lastThumbY) << "it follows the list down";
        lastThumbY = thumb.getY();
        EXPECT_GT (image.getPixelAt ((int) thumb.getCentreX(), (int) thumb.getCentreY()).getBrightness(),
                   image.getPixelAt ((int) thumb.getCentreX(), (int) thumb.getCentreY() - (int) thumb.getHeight()).getBrightness()
                       + 0.05f) << "drawn";
        t.b.mouseWheelMove (mouseAt (t.b, A.getCentre()), down);
    }
    EXPECT_EQ (t.b.categoryScroll, 4 * 30) << "19 rows, 15 shown: four rows further at most";
    EXPECT_FLOAT_EQ (t.b.categoryScrollThumb().getBottom(), A.getBottom());

    // A list that fits shows no cue.
    Browser few;
    EXPECT_TRUE (few.b.categoryScrollThumb().isEmpty());
}

TEST (PresetBrowser, RowsPaintOnlyTheRowsInTheRegionBeingPainted)
{
    std::vector<Item> many;
    for (int i = 0; i < 812; ++i)
        many.push_back ({ "Preset " + juce::String (i), i < 612 ? "Closed Hats" : "Your presets", i, true });
    Browser t (many);
    int asked = 0;
    t.b.isFavourite = [&asked] (const juce::String&) { ++asked; return false; };

    juce::Image image (juce::Image::ARGB, t.b.rows.getWidth(), 434, true);
    juce::Graphics g (image);
    g.setOrigin ({ 0, -3000 }); // rows 100 to 114
    g.reduceClipRegion (0, 3000, t.b.rows.getWidth(), 434);
    t.b.rows.paint (g);
    EXPECT_EQ (asked, 15);
}

TEST (PresetBrowser, AnUnavailableRowHasANarrowerNameAndSaysNotInstalled)
{
    const auto available = PresetBrowser::rowBoxes (492, 2, true);
    const auto missing = PresetBrowser::rowBoxes (492, 2, false);
    const float A = 492.0f - 34.0f - 12.0f;
    EXPECT_EQ (available.category, juce::Rectangle<float> (38.0f, 61.0f, A, 28.0f));
    EXPECT_EQ (available.name, juce::Rectangle<float> (38.0f, 61.0f, A - 170.0f, 28.0f));
    EXPECT_TRUE (available.notInstalled.isEmpty());
    EXPECT_FLOAT_EQ (missing.name.getWidth(), available.name.getWidth() - 100.0f);
    EXPECT_EQ (missing.notInstalled, juce::Rectangle<float> (38.0f + A - 170.0f - 90.0f, 61.0f, 90.0f, 28.0f));

    // A very narrow list keeps every box at zero width or more.
    const auto narrow = PresetBrowser::rowBoxes (40, 0, false);
    EXPECT_EQ (narrow.name.getWidth(), 0.0f);
    EXPECT_EQ (narrow.notInstalled.getWidth(), 0.0f);
}
