#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

// The overlay in which the user finds and loads presets: it dims the editor and shows a glass panel with a
// search field (every word must occur in a preset's name or category), the categories with their counts
// (a category whose sound library is not installed says so), the preset rows with favourite stars, and a
// footer. Clicking a row or pressing Up / Down picks and auditions it and keeps the browser open; Return,
// Escape, a double-click on a row or a press outside the panel ask the owner to close it. It knows only the
// items the editor hands it and never deletes itself.
class PresetBrowser : public juce::Component, private juce::KeyListener
{
public:
    struct Item
    {
        juce::String name;
        juce::String category;
        int index = 0;
        bool available = true;
    };

    // The preset rows, 30 px each, inside the browser's viewport.
    class Rows : public juce::Component
    {
    public:
        ~Rows() override;

        PresetBrowser* owner = nullptr;
        int hover = -1;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
    };

    static constexpr int rowHeight = 30;

    // Turns a wheel's movement into whole rows to move up (negative: down): a wheel's click moves at least one
    // row, a smooth wheel (a touch pad) gathers its small steps in `pending` until they make a row.
    static int wheelRows (const juce::MouseWheelDetails& wheel, float& pending);

    // The viewport of the preset rows. Its height is a whole number of rows and it only ever rests on a row's
    // top, whatever moves it (keys, the wheel, the scroll bar), so no row shows cut through its text.
    class RowViewport : public juce::Viewport
    {
    public:
        void visibleAreaChanged (const juce::Rectangle<int>& area) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    private:
        float wheelPixels = 0.0f;
    };

    PresetBrowser();
    ~PresetBrowser() override;

    std::function<void (int index)> onPick;
    std::function<bool (const juce::String& name)> isFavourite;
    std::function<void (const juce::String& name)> toggleFavourite;
    std::function<void()> onClose;

    juce::TextEditor search;
    RowViewport viewport;
    Rows rows;
    std::vector<Item> items;
    std::vector<int> visible;
    juce::StringArray categories; // "All", "Favourites", then one per category
    juce::String currentName;
    std::vector<int> categoryCounts;
    std::vector<int> missingCounts;
    int selectedCategory = 0;
    int selectedRow = -1;
    int hoverCategory = -1;
    int categoryScroll = 0;
    juce::Rectangle<int> categoryArea;
    juce::Rectangle<int> footerArea;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Keys seen while the search field or the browser has the focus, before the search field handles them.
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;

    void refilter (bool resetSelection);
    void recountCategories();
    bool matches (const Item& item, int category, const juce::String& query) const;

    // The category list for a set of items: "All", "Favourites", then each item's category once, in item order.
    static juce::StringArray categoryListFor (const std::vector<Item>& items);

    static void drawStar (juce::Graphics& g, juce::Rectangle<float> box, bool filled, juce::Colour colour);
    static juce::Font medium (float height);

    // Where everything goes in a browser of that size.
    struct Geometry
    {
        juce::Rectangle<int> panel;
        juce::Rectangle<int> search;
        juce::Rectangle<int> categories;
        juce::Rectangle<int> list;
        juce::Rectangle<int> footer;
    };
    static Geometry geometryFor (int width, int height);

    // Where a row's texts go in a row list of that width: the category at the right, the name at the left
    // (100 px narrower for an item that is not installed), and "not installed" left of the category.
    struct RowBoxes
    {
        juce::Rectangle<float> category;
        juce::Rectangle<float> notInstalled; // empty for an available item
        juce::Rectangle<float> name;
    };
    static RowBoxes rowBoxes (int width, int row, bool available);

    // The category whose face is at a point, or -1.
    int categoryAt (juce::Point<int> p) const;
    // How far the category list scrolls at most, in pixels (whole rows).
    int furthestCategoryScroll() const;
    // The scroll cue beside a category list longer than its area, empty when every category shows.
    juce::Rectangle<float> categoryScrollThumb() const;
    // Scrolls the row list by the least amount that shows the whole row.
    void scrollRowIntoView (int row);
    juce::String footerText() const;
    // The text of a category row whose every preset needs content that is not installed, or empty.
    juce::String notInstalledText (int category) const;

private:
    bool matchesWords (const Item& item, int category, const juce::StringArray& words) const;
    void sizeRows();
    void repaintLists();
    void paintCategories (juce::Graphics& g);
    const juce::Image& backdropFor (float scale);

    // The dimmed backdrop and the glass panel, whose soft shadow is costly to draw: rendered once per size
    // and display scale, so a keystroke's repaint costs only the texts.
    juce::Image backdrop;
    float backdropScale = 0.0f;
    float wheelPixels = 0.0f; // a smooth wheel's movement not yet a whole category row

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
