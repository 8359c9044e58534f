/*
 * Shows the preset list over a dimmed backdrop: a search field, a column of categories and a
 * scrolling list of rows. The full list is items, and refilter() rebuilds visible, the positions
 * in items that pass the chosen category and the search words. Painting, clicks and the arrow keys
 * all go from row to visible to items, so visible has to be rebuilt whenever items changes.
 * geometryFor() is the one source of the layout for placing children, drawing the panel and
 * testing clicks. Choices leave through onPick and onClose, and favourites are asked for and
 * changed through callbacks too.
 */
#include "ui/views/PresetBrowser.h"

#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"

namespace
{
// Splits at spaces only and drops empty pieces, so "  warm  pad" gives "warm" and "pad". A blank
// query gives no words, which matchesWords() takes as a match for every text.
juce::StringArray wordsOf (const juce::String& query)
{
    juce::StringArray words;
    words.addTokens (query, " ", "");
    words.removeEmptyStrings();
    return words;
}

// True when none of these modifiers is held. keyPressed() leaves modified combinations unhandled,
// so they can go on to other handlers.
bool plainKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}

// A colour's alpha scaled by m, rounded, at most 255.
juce::Colour fadedBy (juce::Colour c, float m)
{
    // The limit is applied before the cast because 256 would wrap to 0 in eight bits. An opaque
    // colour at 0.45 gives 114.75, so an alpha of 115.
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * m)));
}
} // namespace

//==============================================================================
PresetBrowser::PresetBrowser()
{
    search.setTextToShowWhenEmpty ("Search presets", Theme::ink3);
    search.setFont (Fonts::forRole (pelto::tokens::type::label, 13.0f));
    search.setColour (juce::TextEditor::backgroundColourId, Theme::well.withAlpha ((juce::uint8) 0xE6));
    search.setColour (juce::TextEditor::outlineColourId, Theme::edgeHi);
    search.setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent.withAlpha ((juce::uint8) 0xB2));
    search.setColour (juce::TextEditor::textColourId, Theme::bright);
    search.setIndents (10, 7);
    // New text clears the selected row, as the same row number may now stand for another preset.
    search.onTextChange = [this] { refilter (true); };
    // The field has the focus while the user types, so its keys must be offered to keyPressed()
    // first. Without this, the arrows, Enter and Escape would go to the text editor.
    search.addKeyListener (this);
    addAndMakeVisible (search);

    // The false keeps ownership here: rows is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&rows, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    // A click on a row or the scroll bar leaves the keyboard focus where it is (the search field), so Up / Down
    // go on auditioning rows and typing goes on searching; a viewport with the focus would scroll on Up / Down.
    viewport.setWantsKeyboardFocus (false);
    viewport.getVerticalScrollBar().setMouseClickGrabsKeyboardFocus (false);
    rows.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    // The rows read the lists and the selection through this pointer. Their painting and clicks do
    // nothing while it is null.
    rows.owner = this;

    setWantsKeyboardFocus (true);
    // The browser also listens to itself, so the same keys work when it holds the focus instead of
    // the search field.
    addKeyListener (this);
}

PresetBrowser::~PresetBrowser()
{
    // The listeners and the viewed component are detached while all members still exist, so none
    // of them is left pointing at a destroyed one.
    search.removeKeyListener (this);
    removeKeyListener (this);
    viewport.setViewedComponent (nullptr, false);
}

juce::Font PresetBrowser::medium (float height)
{
    return juce::Font (Fonts::faces().plexMedium).withHeight (height);
}

//==============================================================================
PresetBrowser::Geometry PresetBrowser::geometryFor (int W, int H)
{
    // At 1000 by 700 the panel is 780 by 540 at (110, 64), and its contents are 748 wide from x =
    // 126. The width stops growing at 860 and the height at 660; past that the panel is centred
    // across but keeps its top at 64.
    Geometry geo;
    const int panelWidth = std::min (W, 860) - 80;
    geo.panel = { (W - panelWidth) / 2, 64, panelWidth, std::min (H, 660) - 120 };

    const int pw = std::min (W, 860);
    const int x = (W - pw + 80) / 2;
    const int c = std::max (pw - 112, 0);
    // Height of the contents, from y = 80 to 16 above the panel's bottom. Both branches meet at H
    // = 660, where each gives 508.
    const int b = std::max (H < 660 ? H - 152 : 508, 0);

    const int sh = std::min (b, 34);
    geo.search = { x + 16, 80, c, sh };

    // Each part takes its share of what the parts before it left, so a small window shrinks the
    // later ones to zero instead of giving them negative sizes. With b = 40 the search field takes
    // 34, the gap 6 and the lists nothing.
    const int g = std::min (b - sh, 12);
    const int e = b - sh - g;
    const int cw = std::min (c, 236);
    // Whole category rows only: the list ends at the bottom of its last whole face, so no row shows cut
    // through its text (the scroll cue says there are more).
    geo.categories = { x + 16, 80 + sh + g, cw, std::max (0, ((e + 2) / rowHeight) * rowHeight - 2) };

    // The footer is taken off the right column first, then a gap of up to 6, and the rows get the
    // rest. With e = 462 and rows of 30, 434 is left, which makes 14 rows or 420.
    const int f = std::min (e, 22);
    const int rest = c - cw;
    const int gap = std::min (rest, 12);
    const int lx = x + 16 + cw + gap;
    const int lw = rest - gap;
    geo.footer = { lx, 80 + b - f, lw, f };
    // Whole preset rows too, the rest of the height left between them and the footer.
    geo.list = { lx, 80 + sh + g, lw, (((e - f) - std::min (e - f, 6)) / rowHeight) * rowHeight };
    return geo;
}

void PresetBrowser::resized()
{
    const auto geo = geometryFor (getWidth(), getHeight());
    search.setBounds (geo.search);
    categoryArea = geo.categories;
    footerArea = geo.footer;
    viewport.setBounds (geo.list);
    // Comes after the viewport has its bounds, because the width of the rows is read from it.
    sizeRows();
    rows.repaint();
}

void PresetBrowser::sizeRows()
{
    const int height = std::max (1, rowHeight * (int) visible.size());
    rows.setSize (std::max (1, viewport.getMaximumVisibleWidth()), height);
    // The new height may show or hide the scroll bar, which changes the width the rows may take.
    const int width = std::max (1, viewport.getMaximumVisibleWidth());
    if (width != rows.getWidth())
        rows.setSize (width, height);
}

//==============================================================================
bool PresetBrowser::matchesWords (const Item& item, int category, const juce::StringArray& words) const
{
    // Category 0 passes both tests and so lets every item through. Category 1 asks the callback,
    // and without one nothing counts as a favourite. From 2 on the name is compared exactly; an
    // index past the end is compared with an empty name.
    if (category == 1)
    {
        if (! isFavourite || ! isFavourite (item.name))
            return false;
    }
    else if (category >= 2)
    {
        const auto wanted = category < categories.size() ? categories[category] : juce::String();
        if (item.category != wanted)
            return false;
    }

    // Every word has to occur, but each may be found in either text and in any case: "bass dark"
    // finds "Dark Sub" in the category "Bass".
    for (const auto& word : words)
        if (! item.name.containsIgnoreCase (word) && ! item.category.containsIgnoreCase (word))
            return false;
    return true;
}

// Splits the query on each call. A pass over many items should split once and use matchesWords(),
// as refilter() does.
bool PresetBrowser::matches (const Item& item, int category, const juce::String& query) const
{
    return matchesWords (item, category, wordsOf (query));
}

void PresetBrowser::refilter (bool resetSelection)
{
    const auto words = wordsOf (search.getText().trim());
    // Holds positions in items, not copies, and keeps their order.
    visible.clear();
    for (int i = 0; i < (int) items.size(); ++i)
        if (matchesWords (items[(size_t) i], selectedCategory, words))
            visible.push_back (i);

    // selectedRow counts rows of visible, not presets, and -1 means none. Callers pass false to
    // keep the row number when only a favourite has changed.
    if (resetSelection)
        selectedRow = -1;

    sizeRows();
    rows.repaint();
    repaintLists();
}

// Everything a filter, a category choice or a favourite can change: the categories with their counts and
// selection, the rows and the footer. The search field and the panel stay as they are.
void PresetBrowser::repaintLists()
{
    const auto bounds = getLocalBounds();
    repaint (categoryArea.getIntersection (bounds));
    repaint (viewport.getBounds().getIntersection (bounds));
    repaint (footerArea.getIntersection (bounds));
}

void PresetBrowser::recountCategories()
{
    const auto n = (size_t) categories.size();
    // One entry per category, at the same index as in categories. Call this again after items,
    // their availability, the categories or the favourites change.
    categoryCounts.assign (n, 0);
    missingCounts.assign (n, 0);
    // The counts ignore the search text, so they hold still while the user types.
    const juce::StringArray noWords;
    for (int c = 0; c < (int) n; ++c)
        for (const auto& item : items)
            if (matchesWords (item, c, noWords))
            {
                ++categoryCounts[(size_t) c];
                if (! item.available)
                    ++missingCounts[(size_t) c];
            }
}

juce::StringArray PresetBrowser::categoryListFor (const std::vector<Item>& items)
{
    // These two must stay first, because the filter and the painting know them by the indices 0
    // and 1. The other categories follow in the order they first appear in items, each once.
    juce::StringArray list { "All", "Favourites" };
    for (const auto& item : items)
        list.addIfNotAlreadyThere (item.category);
    return list;
}

juce::String PresetBrowser::notInstalledText (int category) const
{
    // Category 0 never gets this text, and indices without counts give an empty string, which
    // tells paintCategories() to draw the usual name and count.
    if (category <= 0 || category >= (int) categoryCounts.size() || category >= (int) missingCounts.size())
        return {};
    const int n = categoryCounts[(size_t) category];
    // Applies only when every item of the category is missing: 12 of 12 gives "Strings (12, not
    // installed)", while 11 of 12 gives nothing.
    if (n > 0 && missingCounts[(size_t) category] == n)
        return categories[category] + " (" + juce::String (n) + ", not installed)";
    return {};
}

juce::String PresetBrowser::footerText() const
{
    return juce::String ((int) visible.size()) + " of " + juce::String ((int) items.size())
           + "  |  Up / Down auditions  |  Enter or Esc closes";
}

//==============================================================================
int PresetBrowser::categoryAt (juce::Point<int> p) const
{
    // Needed because scrolled rows have positions above or below the area, where they are clipped
    // and must not react.
    if (! categoryArea.contains (p))
        return -1;
    for (int i = 0; i < categories.size(); ++i)
    {
        // The same position as in paintCategories(); the two must change together or clicks land
        // on the wrong row. A face is 28 high, and the gap below it belongs to no category.
        const int top = categoryArea.getY() + rowHeight * i - categoryScroll;
        if (p.y >= top && p.y < top + 28)
            return i;
    }
    return -1;
}

void PresetBrowser::scrollRowIntoView (int row)
{
    // Moves the view no further than needed, and not at all when the row is already in full view.
    // With rows of 30 and a view of 420 at the top, row 14 ends at 450, so the view moves to 30.
    const int top = rowHeight * row;
    const auto area = viewport.getViewArea();
    if (top < area.getY())
        viewport.setViewPosition (0, top);
    else if (top + rowHeight > area.getBottom())
        viewport.setViewPosition (0, top + rowHeight - area.getHeight());
}

void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    const int now = categoryAt (e.getPosition());
    if (now != hoverCategory)
    {
        hoverCategory = now;
        repaint (categoryArea.getIntersection (getLocalBounds()));
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    hoverCategory = -1;
    repaint (categoryArea.getIntersection (getLocalBounds()));
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto panel = geometryFor (getWidth(), getHeight()).panel;
    const auto p = e.getPosition();
    // A press on the dimmed surround closes the browser and does nothing else.
    if (! panel.contains (p))
    {
        if (onClose)
            onClose();
        return;
    }

    const int category = categoryAt (p);
    if (category >= 0)
    {
        // The search text stays in force, so the rows shown must pass both the category and the
        // words.
        selectedCategory = category;
        refilter (true);
    }
}

// With 20 categories in rows of 30 and an area 448 high, this is 598 - 448 = 150, or five rows. It
// is 0 when everything fits.
int PresetBrowser::furthestCategoryScroll() const
{
    // The last face's bottom at the list's bottom: a whole number of rows, as the list's height is.
    return std::max (0, rowHeight * categories.size() - 2 - categoryArea.getHeight());
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! categoryArea.contains (e.getPosition()))
        return;
    // The list moves by whole rows, so it always shows whole faces.
    const int rowsUp = wheelRows (wheel, wheelPixels);
    // A positive count means the wheel went up, which lowers the offset.
    categoryScroll = juce::jlimit (0, furthestCategoryScroll(), categoryScroll - rowsUp * rowHeight);
    repaint (categoryArea.getIntersection (getLocalBounds()));
}

// Turns a wheel event into whole rows, positive for up. The caller keeps pending between events,
// so that small smooth movements add up: with rows of 30, three steps of 0.1 make 12, 24 and 36
// pixels, which gives one row and leaves 6.
int PresetBrowser::wheelRows (const juce::MouseWheelDetails& wheel, float& pending)
{
    const float pixels = 120.0f * wheel.deltaY;
    pending = wheel.isSmooth ? pending + pixels : pixels;
    int rowsUp = (int) (pending / (float) rowHeight);
    // A notched wheel moves at least one row per event, however small its step. A step of zero
    // moves none.
    if (rowsUp == 0 && ! wheel.isSmooth && pixels != 0.0f)
        rowsUp = pixels > 0.0f ? 1 : -1;
    // The cast above cuts toward zero, so the rest keeps its sign and a slow scroll works alike
    // both ways. A notched step leaves nothing over for the next event.
    pending = wheel.isSmooth ? pending - (float) (rowsUp * rowHeight) : 0.0f;
    return rowsUp;
}

void PresetBrowser::RowViewport::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    // The scroll bar's drag lands anywhere: the view moves on to the nearest row's top (the furthest
    // position is one too, the rows and the view being whole rows high).
    const int snapped = juce::roundToInt ((float) area.getY() / (float) rowHeight) * rowHeight;
    // Setting the position leads back into this method; the second time it already lies on a row's
    // top, which ends the loop. With rows of 30, a drag to 44 goes back to 30 and one to 46 goes
    // on to 60.
    if (snapped != area.getY())
        setViewPosition (area.getX(), snapped);
}

void PresetBrowser::RowViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (getViewedComponent() == nullptr)
        return juce::Viewport::mouseWheelMove (e, wheel);
    // Replaces the viewport's own wheel scrolling, so the list steps by the same whole rows as the
    // categories.
    const int rowsUp = wheelRows (wheel, wheelPixels);
    const int furthest = std::max (0, getViewedComponent()->getHeight() - getViewHeight());
    setViewPosition (getViewPositionX(), juce::jlimit (0, furthest, getViewPositionY() - rowsUp * rowHeight));
}

juce::Rectangle<float> PresetBrowser::categoryScrollThumb() const
{
    const int furthest = furthestCategoryScroll();
    // An empty thumb means the list fits, and the early return also keeps the division below from
    // dividing by zero.
    if (furthest <= 0)
        return {};
    const auto A = categoryArea.toFloat();
    const float total = (float) (rowHeight * categories.size() - 2);
    // The thumb takes the share of the area that is in view, but at least 24 so that it stays
    // visible in a long list. For 448 of 598 it is about 336 high, leaving about 112 to travel.
    const float height = std::max (24.0f, A.getHeight() * A.getHeight() / total);
    const float y = A.getY() + (A.getHeight() - height) * (float) categoryScroll / (float) furthest;
    return { A.getRight() - 7.0f, y, 6.0f, height };
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const int code = key.getKeyCode();
    // Returning true uses the key up; false lets it go on, so ordinary typing still reaches the
    // search field.
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
    {
        if (! plainKey (key))
            return false;
        if (onClose)
            onClose();
        return true;
    }

    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;
    if (! plainKey (key))
        return false;

    const int count = (int) visible.size();
    // The arrows are used up even when no row is shown, so they don't fall through to the search
    // field.
    if (count == 0)
        return true;

    // With nothing selected either arrow goes to row 0, and at either end the row stays and is
    // picked again. The limit also covers a selection left past the end by a shorter list: row 5
    // of what are now 3 rows goes up to row 2.
    int row;
    if (code == juce::KeyPress::upKey)
        row = selectedRow <= 0 ? 0 : std::min (count - 1, selectedRow - 1);
    else
        row = selectedRow < 0 ? 0 : std::min (count - 1, selectedRow + 1);

    selectedRow = row;
    scrollRowIntoView (row);
    rows.repaint();
    // Reports the item's own index, not its row or its position in items. Rows marked as not
    // installed are reported too.
    if (onPick)
        onPick (items[(size_t) visible[(size_t) row]].index);
    return true;
}

//==============================================================================
void PresetBrowser::drawStar (juce::Graphics& g, juce::Rectangle<float> box, bool filled, juce::Colour colour)
{
    juce::Path star;
    // Centre and radii are fixed for a box of 12 by 12; only the box's position is used.
    star.addStar ({ box.getX() + 6.0f, box.getY() + 6.0f }, 5, 2.64f, 6.0f, 0.0f);
    g.setColour (colour);
    if (filled)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Keeps the drawn backdrop between paints and redraws it only when the size or the scale changes.
// Anything else that alters its look has to drop the image as well.
const juce::Image& PresetBrowser::backdropFor (float scale)
{
    // Sized in physical pixels to stay sharp: 800 by 600 at a scale of 1.5 gives 1200 by 900. The
    // transform below lets the drawing go on in the component's own coordinates.
    const int w = std::max (1, juce::roundToInt ((float) getWidth() * scale));
    const int h = std::max (1, juce::roundToInt ((float) getHeight() * scale));
    if (backdrop.isValid() && backdropScale == scale && backdrop.getWidth() == w && backdrop.getHeight() == h)
        return backdrop;

    backdrop = juce::Image (juce::Image::ARGB, w, h, true);
    backdropScale = scale;
    juce::Graphics g (backdrop);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x73));

    const auto panel = geometryFor (getWidth(), getHeight()).panel;
    Theme::glassPanel (g, panel.toFloat(), 14.0f, 1.2f);
    g.setColour (Theme::panel.withAlpha ((juce::uint8) 0xEB));
    // The 65 is the panel's fixed top of 64 plus 1, so it has to follow geometryFor().
    g.fillRoundedRectangle ((float) panel.getX() + 1.0f, 65.0f, (float) std::max (panel.getWidth() - 2, 0),
                            (float) std::max (panel.getHeight() - 2, 0), 14.0f);
    return backdrop;
}

void PresetBrowser::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.drawImage (backdropFor (scale), getLocalBounds().toFloat());

    paintCategories (g);

    const auto& hint = pelto::tokens::type::hint;
    g.setFont (Fonts::forRole (hint, 0.0f));
    g.setColour (hint.colour);
    g.drawText (footerText(), footerArea, juce::Justification::centredLeft, false);
}

void PresetBrowser::paintCategories (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (categoryArea);
    const auto A = categoryArea.toFloat();

    for (int i = 0; i < categories.size(); ++i)
    {
        const float y = A.getY() + (float) (rowHeight * i - categoryScroll);
        const juce::Rectangle<float> face (A.getX(), y, A.getWidth(), 28.0f);
        if (! face.intersects (A))
            continue;

        if (i == selectedCategory)
        {
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (face, 6.0f);
            g.setColour (Theme::accent);
            g.fillRoundedRectangle (A.getX(), y, 3.0f, 28.0f, 1.5f);
        }
        else if (i == hoverCategory)
        {
            g.setColour (Theme::panel2);
            g.fillRoundedRectangle (face, 6.0f);
        }

        auto box = juce::Rectangle<float> (A.getX() + 12.0f, y, std::max (A.getWidth() - 24.0f, 0.0f), 28.0f);
        const auto textColour = i == selectedCategory ? Theme::ink1 : Theme::ink2;
        // Shows 0 for a category that has no count yet.
        const int n = i < (int) categoryCounts.size() ? categoryCounts[(size_t) i] : 0;

        if (i == 1)
        {
            // The star takes the first 14 of the box, with its centre 7 in, and 6 more are left
            // free before the name.
            const float s = std::min (box.getWidth(), 14.0f);
            juce::Path star;
            star.addStar ({ box.getX() + (s - 11.0f) / 2.0f + 5.5f, y + 14.0f }, 5, 2.42f, 5.5f, 0.0f);
            g.setColour (Theme::accent);
            g.fillPath (star);
            box.removeFromLeft (s);
            box.removeFromLeft (std::min (box.getWidth(), 6.0f));
        }
        else
        {
            const auto missing = notInstalledText (i);
            // This text already holds the name and the number, so the normal drawing of both is
            // skipped.
            if (missing.isNotEmpty())
            {
                g.setFont (medium (11.5f));
                g.setColour (Theme::ink3);
                g.drawText (missing, box, juce::Justification::centredLeft, true);
                continue;
            }
        }

        g.setFont (medium (12.5f));
        g.setColour (textColour);
        g.drawText (categories[i], box, juce::Justification::centredLeft, true);

        g.setFont (Fonts::forRole (pelto::tokens::type::value, 11.0f));
        g.setColour (Theme::ink3);
        g.drawText (juce::String (n), juce::Rectangle<float> (A.getX() + 10.0f, y, std::max (A.getWidth() - 20.0f, 0.0f), 28.0f),
                    juce::Justification::centredRight, false);
    }

    // A list longer than its area shows where it stands, as the row list's scroll bar does.
    const auto thumb = categoryScrollThumb();
    if (! thumb.isEmpty())
    {
        g.setColour (findColour (juce::ScrollBar::thumbColourId));
        g.fillRoundedRectangle (thumb, 3.0f);
    }
}

//==============================================================================
PresetBrowser::RowBoxes PresetBrowser::rowBoxes (int width, int row, bool available)
{
    // At a width of 500, A is 454 and the category is right-aligned to end at 492. An available
    // item's name gets 284, which leaves 170 for the category. For a missing item the note takes
    // 232 to 322 and the name shrinks to 184, ending at 222, so 10 stay free between them.
    RowBoxes boxes;
    const float top = (float) (rowHeight * row) + 1.0f;
    const float A = (float) std::max (std::max (width - 34, 0) - 12, 0);
    boxes.category = { 38.0f, top, A, 28.0f };
    if (! available)
    {
        const float k = std::max (A - 170.0f, 0.0f);
        const float wn = std::min (k, 90.0f);
        boxes.notInstalled = { 38.0f + k - wn, top, wn, 28.0f };
    }
    boxes.name = { 38.0f, top, std::max (A - (available ? 170.0f : 270.0f), 0.0f), 28.0f };
    return boxes;
}

PresetBrowser::Rows::~Rows() = default;

void PresetBrowser::Rows::mouseMove (const juce::MouseEvent& e)
{
    const int now = e.y / rowHeight;
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void PresetBrowser::Rows::mouseExit (const juce::MouseEvent&)
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

void PresetBrowser::Rows::mouseDown (const juce::MouseEvent& e)
{
    if (owner == nullptr)
        return;
    auto& b = *owner;
    const int r = e.y / rowHeight;
    // The component is at least one pixel high even with no rows, so a press can land where no
    // item is.
    if (r < 0 || r >= (int) b.visible.size())
        return;
    const auto& item = b.items[(size_t) b.visible[(size_t) r]];

    // The left 30 pixels are the star's column: a press there changes the favourite and neither
    // selects nor picks the row.
    if (e.x < 30)
    {
        const auto name = item.name; // the callbacks below may change the lists
        if (b.toggleFavourite)
            b.toggleFavourite (name);
        b.recountCategories();
        // In the favourites view the change alters which rows belong in the list, so it is
        // filtered again. Elsewhere the rows stay and only need repainting.
        if (b.selectedCategory == 1)
            b.refilter (false);
        b.repaintLists();
        return;
    }

    // Copied before the callback, which may change the list that item refers to. The callback also
    // comes last, when the selection and the scroll position are already up to date.
    const int index = item.index;
    b.selectedRow = r;
    b.scrollRowIntoView (r);
    repaint();
    if (b.onPick)
        b.onPick (index);
}

void PresetBrowser::Rows::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The press before this has already picked the row, so only the closing is left. Quick clicks
    // on a star must not close the browser.
    if (owner == nullptr || e.x < 30)
        return;
    if (owner->onClose)
        owner->onClose();
}

void PresetBrowser::Rows::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;
    const auto& b = *owner;
    const auto clip = g.getClipBounds();
    const int w = getWidth();
    const int count = (int) b.visible.size();

    // Draws only the rows that touch the clip: with rows of 30, a clip from 65 to 130 draws rows 2
    // to 4.
    for (int i = std::max (0, clip.getY() / rowHeight); i < count && rowHeight * i < clip.getBottom(); ++i)
    {
        const auto& item = b.items[(size_t) b.visible[(size_t) i]];
        const float top = (float) (rowHeight * i);
        const juce::Rectangle<float> face (2.0f, top + 1.0f, (float) std::max (w - 4, 0), 28.0f);
        const bool selected = i == b.selectedRow;
        // Compared by name, so items sharing the name are all marked. This is the preset named in
        // currentName, which can differ from the selected row.
        const bool current = item.name == b.currentName;

        if (selected)
        {
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x24));
            g.fillRoundedRectangle (face, 5.0f);
        }
        else if (i == hover)
        {
            g.setColour (Theme::panel2.withAlpha ((juce::uint8) 0xCC));
            g.fillRoundedRectangle (face, 5.0f);
        }

        if (current)
        {
            g.setColour (Theme::accent);
            g.fillRoundedRectangle (2.0f, top + 1.0f, 3.0f, 28.0f, 1.5f);
        }

        const juce::Rectangle<float> starBox (11.0f, top + 9.0f, 12.0f, 12.0f);
        // Asked for each drawn row on every paint, so the callback should be quick.
        if (b.isFavourite && b.isFavourite (item.name))
            drawStar (g, starBox, true, Theme::accent);
        else
            drawStar (g, starBox, false, Theme::dim.withAlpha ((juce::uint8) (i == hover ? 0xE6 : 0x73)));

        const auto boxes = rowBoxes (w, i, item.available);
        const float m = item.available ? 1.0f : 0.45f;

        g.setFont (Fonts::forRole (pelto::tokens::type::section, 0.0f));
        g.setColour (fadedBy (Theme::ink3, m));
        g.drawText (item.category.toUpperCase(), boxes.category, juce::Justification::centredRight, false);

        if (! item.available)
        {
            g.setFont (medium (10.5f));
            g.setColour (Theme::ink3);
            g.drawText ("not installed", boxes.notInstalled, juce::Justification::centredRight, false);
        }

        g.setFont (medium (13.0f));
        g.setColour (fadedBy (selected || current ? Theme::ink1 : Theme::ink2, m));
        g.drawText (item.name, boxes.name, juce::Justification::centredLeft, true);
    }
}
