#pragma once

#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/LushDial.h"

// The editor's look-and-feel: gives JUCE's stock widgets the product's colours, faces and materials, draws
// every rotary dial, and maps the default sans-serif font to the embedded IBM Plex Sans.
class KobandLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KobandLookAndFeel();
    ~KobandLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& layout) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // Everything a dial's drawing depends on, as drawRotarySlider gathers it from the slider.
    struct DialLook
    {
        juce::Rectangle<float> square; // the dial's square, side D
        float position = 0.0f;         // the value's proportion 0..1
        float origin = 0.0f;           // arc origin 0..1
        bool dimmed = false;
        bool hover = false;
        juce::Colour fill;             // the slider's rotary fill colour
        pelto::lush::Parts parts;      // value text (large dials only)
    };

    // Paints one dial: cached shadow, track, glowing value arc, body, pointer and, on large dials, the value.
    void paintDial (juce::Graphics& g, const DialLook& look);

    // Whether a text belongs in the monospaced code face: fewer than four leading letters, or all upper case.
    static bool isCodeText (const juce::String& text);

    // Whether a font style names the bold weight as a whole word ("Bold", "Semi Bold Italic"; not "Boldface").
    static bool styleIsBold (const juce::String& style);

    const std::map<int, juce::Image>& shadowCache() const noexcept { return dialShadows; }

private:
    const juce::Image& shadowFor (const pelto::lush::Geometry& geometry);

    juce::Font valueLgFont;
    juce::Font unitFont;
    juce::Font valueFont;
    std::map<int, juce::Image> dialShadows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KobandLookAndFeel)
};
