#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <vector>

namespace koband
{
// The strip above the control shelf: a SOUND / FX switch that picks which cards the shelf shows, then one
// chip per effect stage in chain order with a lamp dot (is the stage on?) and its caption, ">" marks for
// the signal flow, and a hint at the right while there is room. Clicking a caption opens that stage's card;
// clicking a dot turns the stage on or off (one undoable parameter edit); the left and right arrow keys
// switch the view.
class FxBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class View : int
    {
        sound = 0,
        fx = 1
    };

    struct Hit
    {
        enum Kind : int
        {
            none = 0,
            segment = 1,
            bypassDot = 2,
            stageName = 3
        };

        int kind = none;
        int index = -1;

        bool operator== (const Hit& other) const noexcept { return kind == other.kind && index == other.index; }
        bool operator!= (const Hit& other) const noexcept { return ! (*this == other); }
    };

    struct Layout
    {
        juce::Rectangle<float> segments;
        juce::Rectangle<float> hint;               // empty when the hint does not fit
        std::vector<juce::Rectangle<float>> chips; // one per stage; empty for a chip that does not fit
    };

    FxBar (const juce::StringArray& names, const juce::StringArray& ids, juce::AudioProcessorValueTreeState& state);
    ~FxBar() override;

    std::function<void (View)> onViewChange;
    std::function<void (int stage)> onStage;
    std::function<void()> onChange;

    juce::AudioProcessorValueTreeState& state;
    juce::StringArray names;
    juce::StringArray ids;
    int onBits = 0;
    int selectedStage = 0;
    View view = View::sound;
    Hit hot;

    Layout computeLayout() const;
    Hit hitTestParts (juce::Point<float> p) const;
    void toggleStage (int stage);
    void setHot (Hit h);

    // Bit i set when the On parameter of stage i exists and is on.
    int stageBits() const;

    // The width of a caption in the navigation face, as a glyph arrangement measures it.
    static float textW (const juce::String& caption);

    // The bar as paint() draws it, with or without the keyboard focus ring.
    void paintBar (juce::Graphics& g, bool focused) const;

    // The tooltip for a part: "Open", "Bypass" or "Turn on" with the stage's caption.
    juce::String tooltipFor (Hit h) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    static inline const juce::String hintText = juce::String::fromUTF8 ("Stage name opens it \xc2\xb7 dot bypasses it");

private:
    void changeView (View newView);
    bool stageOn (int stage) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxBar)
};
} // namespace koband
