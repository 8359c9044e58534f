#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

// The strip at the top of the editor: previous and next preset around the preset field (name, modified mark
// and category; a click opens the browser), Dice (a right-click opens its options), Save, undo and redo, and
// the two solo switches of the layers. It lays out a row of fixed regions and paints and hit-tests them
// itself; every click becomes one of nine callbacks, and the editor pushes the state it shows. The last
// region is an empty slot for the editor's piano-key button.
class PresetBar : public juce::Component, public juce::TooltipClient
{
public:
    enum class Region : int
    {
        none = 0,
        prev,
        browse,
        next,
        dice,
        save,
        divider1,
        undo,
        redo,
        divider2,
        soloA,
        soloB,
        pianoSlot
    };

    struct Reg
    {
        Region region = Region::none;
        juce::Rectangle<int> bounds;
    };

    PresetBar();
    ~PresetBar() override;

    std::function<void()> onPrev;
    std::function<void()> onNext;
    std::function<void()> onBrowse;
    std::function<void()> onSave;
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    std::function<void()> onDice;
    std::function<void()> onDiceMenu;
    std::function<void (int layer)> onSolo; // 1 layer A, 2 layer B

    std::vector<Reg> regions; // in layout order, rebuilt by resized()
    Region hover = Region::none;
    juce::String presetName;
    juce::String category;
    bool modified = false;
    bool canUndo = false;
    bool canRedo = false;
    int soloLayer = 0; // 0 none, 1 layer A, 2 layer B

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    // The clickable region at a point (dividers and the piano slot count as none).
    Region regionAt (juce::Point<int> p) const;
    juce::String getTooltipFor (juce::Point<int> p) const;

    static void chevron (juce::Graphics& g, juce::Rectangle<float> r, bool left, bool hover);
    static void icon (juce::Graphics& g, juce::Rectangle<float> r, bool undo, bool hover, bool enabled);

    // The regions of a bar of that size, in layout order.
    static std::vector<Reg> layout (int width, int height);
    // The preset field's width at a bar width.
    static int browseWidth (int barWidth) noexcept;
    // The tooltip of a region, given the solo state.
    static juce::String tooltipFor (Region region, int soloLayer);

    // The texts of the preset field and where they go: the category (upper case, "FACTORY" when empty) at
    // the right taking at most 45 % of the text width, the name at the left, and the modified mark " *"
    // right after the name, its space taken from the name's.
    struct BrowseText
    {
        juce::String category;
        juce::Rectangle<float> categoryBox;
        juce::Rectangle<float> nameBox;
        juce::Rectangle<float> starBox; // empty unless modified
    };
    static BrowseText browseText (juce::Rectangle<float> field, const juce::String& name, const juce::String& category,
                                  bool modified);
    static inline const juce::String modifiedMark { " *" };

private:
    void paintSolo (juce::Graphics& g, juce::Rectangle<float> r, int layer, bool hovered) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
