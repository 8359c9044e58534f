/*
 * Checks KobandLookAndFeel by calling its font, layout and drawing methods directly, without
 * opening a window. Colours are compared with literal ARGB values, typefaces by pointer against
 * the embedded faces, and drawings by probing pixels of an off-screen canvas, black unless another
 * colour is given. Where the class should leave JUCE's behaviour alone, or only adjust it, the
 * stock look and feel supplies the expected result. Each test creates its own instance, so no
 * state passes between them.
 */
#include <gtest/gtest.h>

#include "ui/look/Fonts.h"
#include "ui/look/KobandLookAndFeel.h"
#include "tests/ui/look/PixelProbe.h"

using namespace lookprobe;

// The expected values are written out rather than taken from Theme, so a changed theme constant
// shows up here as well. The first byte is alpha: 0x33 in the menu highlight is 51 of 255, or 20
// %.
TEST (LookAndFeel, SetsTheStockWidgetColours)
{
    KobandLookAndFeel laf;
    const std::pair<int, juce::uint32> colours[] = {
        { juce::Slider::textBoxTextColourId, 0xFFF2F4F7u },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000u },
        { juce::Slider::textBoxOutlineColourId, 0x00000000u },
        { juce::Label::textColourId, 0xFFC3C9D2u },
        { juce::TooltipWindow::backgroundColourId, 0xF01B1E24u },
        { juce::TooltipWindow::textColourId, 0xFFF2F4F7u },
        { juce::TooltipWindow::outlineColourId, 0x14FFFFFFu },
        { juce::PopupMenu::backgroundColourId, 0xFA0D0F13u },
        { juce::PopupMenu::textColourId, 0xFFC3C9D2u },
        { juce::PopupMenu::headerTextColourId, 0xFF949DABu },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x3354D6FFu },
        { juce::PopupMenu::highlightedTextColourId, 0xFFF2F4F7u },
        { juce::AlertWindow::backgroundColourId, 0xFF0D0F13u },
        { juce::AlertWindow::textColourId, 0xFFF2F4F7u },
        { juce::AlertWindow::outlineColourId, 0x14FFFFFFu },
        { juce::TextEditor::backgroundColourId, 0xFF040507u },
        { juce::TextEditor::textColourId, 0xFFF2F4F7u },
        { juce::TextEditor::outlineColourId, 0x1AFFFFFFu },
        { juce::TextEditor::focusedOutlineColourId, 0xB254D6FFu },
        { juce::TextEditor::highlightColourId, 0x5954D6FFu },
        { juce::CaretComponent::caretColourId, 0xFF54D6FFu },
        { juce::TextButton::buttonColourId, 0xFF1B1E24u },
        { juce::TextButton::textColourOffId, 0xFFC3C9D2u },
        { juce::TextButton::textColourOnId, 0xFFF2F4F7u },
        { juce::ToggleButton::tickColourId, 0xFF54D6FFu },
        { juce::ComboBox::textColourId, 0xFFF2F4F7u },
        { juce::ScrollBar::thumbColourId, 0x2EFFFFFFu },
    };
    // Colour IDs are printed in hex on failure, the form in which JUCE's headers define them.
    for (const auto& [id, value] : colours)
        EXPECT_EQ (laf.findColour (id).getARGB(), value) << std::hex << id;

    // Everything else keeps the V4 dark scheme.
    juce::LookAndFeel_V4 v4;
    EXPECT_EQ (laf.findColour (juce::ResizableWindow::backgroundColourId), v4.findColour (juce::ResizableWindow::backgroundColourId));
}

TEST (LookAndFeel, DefaultSansSerifMapsToTheEmbeddedPlex)
{
    KobandLookAndFeel laf;
    const auto& faces = Fonts::faces();
    // JUCE's placeholder name for the default sans-serif font, not the name of a real typeface.
    // Fonts created without a name carry it.
    const auto& sans = juce::Font::getDefaultSansSerifFontName();

    // Only "Bold" as a whole word, in any case, selects the semibold face. A space or hyphen ends
    // a word, so "Bold-Italic" counts, while "Boldface" and "SemiBold" have letters attached and
    // get the regular face.
    const std::pair<const char*, juce::Typeface::Ptr> styles[] = {
        { "Bold", faces.plexSemiBold },        { "Semi Bold Italic", faces.plexSemiBold },
        { "bold", faces.plexSemiBold },        { "Bold-Italic", faces.plexSemiBold },
        { "Regular", faces.plexRegular },      { "Boldface", faces.plexRegular },
        { "SemiBold", faces.plexRegular },     { "", faces.plexRegular },
    };
    for (const auto& [style, face] : styles)
        EXPECT_EQ (laf.getTypefaceForFont (juce::Font (sans, style, 12.0f)), face) << style;

    // Same mapping reached through the style flag: no name is given, so the font carries the
    // placeholder name.
    EXPECT_EQ (laf.getTypefaceForFont (juce::Font (13.0f, juce::Font::bold)), faces.plexSemiBold);
    EXPECT_EQ (laf.getTypefaceForFont (juce::Font (13.0f)), faces.plexRegular);

    // A font that names another typeface is left to JUCE.
    const auto other = laf.getTypefaceForFont (juce::Font ("DejaVu Sans", 12.0f, juce::Font::plain));
    // Only rules out the embedded faces, so the test holds whether or not the named font is
    // installed and whatever JUCE substitutes.
    EXPECT_NE (other, faces.plexRegular);
    EXPECT_NE (other, faces.plexSemiBold);

    // Fonts from roles carry their own typeface.
    EXPECT_EQ (Fonts::forRole (pelto::tokens::type::value).getTypefacePtr(), faces.monoSemiBold);
}

TEST (LookAndFeel, TextButtonsUseTheRaisedFace)
{
    KobandLookAndFeel laf;
    juce::TextButton button ("Save");
    button.setBounds (0, 0, 100, 30);

    // Captures the button by reference, so toggle and enablement changes made between calls show
    // in the next image. The background goes first, or the face would cover the text.
    auto paint = [&] (juce::Colour background, bool highlighted)
    {
        auto image = canvas (100, 30);
        juce::Graphics g (image);
        laf.drawButtonBackground (g, button, background, highlighted, false);
        laf.drawButtonText (g, button, highlighted, false);
        return image;
    };

    // A transparent background: text only.
    const auto bare = paint (juce::Colours::transparentBlack, false);
    // A point inside the button but above the text: still the bare canvas, so no face was drawn.
    EXPECT_EQ (bare.getPixelAt (50, 3), juce::Colours::black);
    EXPECT_GT (brightest (bare, { 20, 5, 60, 20 }).getRed(), 0x80);

    // The colour passed in matters here for being opaque; the face itself is expected in the
    // theme's raised colour.
    const auto rest = paint (Theme::panel2, false);
    EXPECT_COLOUR_NEAR (rest.getPixelAt (10, 4), Theme::raisedTop, 2);
    EXPECT_COLOUR_NEAR (brightest (rest, { 20, 5, 60, 20 }), Theme::ink2, 8);
    EXPECT_COLOUR_NEAR (brightest (paint (Theme::panel2, true), { 20, 5, 60, 20 }), Theme::ink1, 8);

    // Toggled on: accent outline and an inner accent ring, also while hovered.
    button.setToggleState (true, juce::dontSendNotification);
    // Blue minus red measures how much accent a pixel holds. For 54D6FF the difference is 171, for
    // a near-grey such as 1B1E24 only 9. Moving inward from the left edge, the outline at x = 0
    // must exceed 60, the ring at x = 2 must exceed 15, and the face at x = 5 must be back to 12
    // or less.
    const auto on = paint (Theme::panel2, true);
    EXPECT_GT ((int) on.getPixelAt (0, 15).getBlue() - (int) on.getPixelAt (0, 15).getRed(), 60);
    EXPECT_GT ((int) on.getPixelAt (2, 15).getBlue() - (int) on.getPixelAt (2, 15).getRed(), 15);
    EXPECT_LE (std::abs ((int) on.getPixelAt (5, 15).getBlue() - (int) on.getPixelAt (5, 15).getRed()), 12);

    // Disabled: tertiary ink and the resting face.
    button.setToggleState (false, juce::dontSendNotification);
    button.setEnabled (false);
    // Highlighted is passed as true, yet a disabled button must ignore hover.
    const auto disabled = paint (Theme::panel2, true);
    EXPECT_COLOUR_NEAR (disabled.getPixelAt (10, 4), Theme::raisedTop, 2);
    EXPECT_COLOUR_NEAR (brightest (disabled, { 20, 5, 60, 20 }), Theme::ink3, 8);
}

TEST (LookAndFeel, ToggleButtonIsACentredPill)
{
    KobandLookAndFeel laf;
    const auto font = Fonts::forRole (pelto::controls::type::pill);

    // Draws an untoggled button and returns the box around everything that differs from the black
    // canvas. The low tolerance of 8 lets the pill's dark edges count.
    auto pillBounds = [&] (const juce::String& text, int w, int h)
    {
        juce::ToggleButton button (text);
        button.setBounds (0, 0, w, h);
        auto image = canvas (w, h);
        juce::Graphics g (image);
        laf.drawToggleButton (g, button, false, false);
        return inkBounds (image, juce::Colours::black, 8);
    };

    // Measured in capitals although the button's text is "on", because the pill shows it in upper
    // case. The 32 px are the padding around the text.
    const float shortWidth = std::ceil (font.getStringWidthFloat ("ON")) + 32.0f;
    // The pill keeps a height of 26 in a 40 px high button, so it starts at (40 - 26) / 2 = 7.
    // Horizontal checks allow 1 px, since centring can land on half a pixel.
    const auto shortPill = pillBounds ("on", 200, 40);
    EXPECT_NEAR ((float) shortPill.getWidth(), shortWidth, 1.0f);
    EXPECT_NEAR ((float) shortPill.getX(), (200.0f - shortWidth) / 2.0f, 1.0f);
    EXPECT_EQ (shortPill.getHeight(), 26);
    EXPECT_EQ (shortPill.getY(), 7);

    // A caption wider than the button: the pill takes the button's width, not more.
    const auto longPill = pillBounds ("a rather long caption", 100, 20);
    EXPECT_EQ (longPill.getX(), 0);
    EXPECT_EQ (longPill.getWidth(), 100);
    EXPECT_EQ (longPill.getHeight(), 20);
}

TEST (LookAndFeel, ComboBoxTextFaceAndPlacement)
{
    // Code text is set in the mono face and words in the proportional one, as the two selections
    // below confirm. "Off" counts as code, although it is written like "Sine".
    const std::pair<const char*, bool> texts[] = {
        { "LP12", true }, { "Off", true }, { "WHITE", true }, { "", true }, { "Sine", false }, { "Pink noise", false },
        { "1/4", true },
    };
    for (const auto& [text, code] : texts)
        EXPECT_EQ (KobandLookAndFeel::isCodeText (text), code) << text;

    KobandLookAndFeel laf;
    juce::ComboBox box;
    box.addItem ("Sine", 1);
    box.addItem ("LP12", 2);
    box.setSelectedId (1, juce::dontSendNotification);
    // The font depends on the text selected at the time of the call, so the same box gives two
    // answers.
    EXPECT_EQ (laf.getComboBoxFont (box).getTypefacePtr(), Fonts::faces().plexMedium);
    box.setSelectedId (2, juce::dontSendNotification);
    EXPECT_EQ (laf.getComboBoxFont (box).getTypefacePtr(), Fonts::faces().monoSemiBold);

    box.setBounds (0, 0, 120, 26);
    juce::Label label;
    laf.positionComboBoxText (box, label);
    // The label starts at 9 and ends at 105, which leaves the last 15 px of the box for the arrow.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (9, 0, 96, 26));
    // With no border of its own, the label's text begins right at its left edge.
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), Theme::ink1);
    box.setEnabled (false);
    // The ink is written into the label during this call, so it must run again after the
    // enablement changes.
    laf.positionComboBoxText (box, label);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), Theme::ink3);

    auto image = canvas (120, 26);
    juce::Graphics g (image);
    // The four zeros are the button rectangle. The arrow is still expected at x = 108, so its
    // place has to come from the box's size. The box is disabled by now, hence the tertiary ink.
    laf.drawComboBox (g, 120, 26, false, 0, 0, 0, 0, box);
    EXPECT_COLOUR_NEAR (image.getPixelAt (108, 12), Theme::ink3, 2);
}

TEST (LookAndFeel, PopupMenuAndTooltip)
{
    KobandLookAndFeel laf;

    // White canvas, so that the slight translucency can be measured: at alpha 250 a red of 13
    // comes out near 18.
    auto menu = canvas (200, 40, juce::Colours::white);
    {
        juce::Graphics g (menu);
        laf.drawPopupMenuBackground (g, 200, 40);
    }
    EXPECT_COLOUR_NEAR (menu.getPixelAt (100, 20), juce::Colours::white.overlaidWith (Theme::panel.withAlpha ((juce::uint8) 250)), 1);
    // The edge pixel is lighter than the middle, which shows the outline lying over the panel.
    EXPECT_GT (menu.getPixelAt (0, 20).getRed(), menu.getPixelAt (100, 20).getRed());

    auto header = canvas (200, 30);
    {
        juce::Graphics g (header);
        laf.drawPopupMenuSectionHeader (g, { 0, 0, 200, 30 }, "Factory");
    }
    const auto ink = inkBounds (header, juce::Colours::black, 30);
    // The text is inset by 12 px; up to 2 px more is allowed for the blank space at the left of
    // the first letter.
    EXPECT_GE (ink.getX(), 12);
    EXPECT_LE (ink.getX(), 14);
    const auto upperWidth = Fonts::forRole (pelto::tokens::type::section).getStringWidthFloat ("FACTORY");
    // Compared with the width of the capitals, so drawing "Factory" as given would fail. The 3 px
    // cover the blank space that a text width includes but ink does not.
    EXPECT_NEAR ((float) ink.getWidth(), upperWidth, 3.0f);

    // The tooltip bubble is the classic one grown by 4 px sideways and 2 px up and down.
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    // The qualified name bypasses the override and gives the stock bounds for the same text and
    // position. The point lies well inside the parent, so fitting the bubble to the screen edges
    // plays no part.
    const auto base = laf.juce::LookAndFeel_V2::getTooltipBounds ("Load a sample", { 300, 200 }, parent);
    const auto grown = laf.getTooltipBounds ("Load a sample", { 300, 200 }, parent);
    // Moving the corner by -4 and -2 while adding 8 and 4 to the size keeps the centre in place:
    // 100 x 20 at (310, 206) becomes 108 x 24 at (306, 204).
    EXPECT_EQ (grown, juce::Rectangle<int> (base.getX() - 4, base.getY() - 2, base.getWidth() + 8, base.getHeight() + 4));

    auto tip = canvas (128, 28);
    {
        juce::Graphics g (tip);
        laf.drawTooltip (g, "Tip", 128, 28);
    }
    EXPECT_COLOUR_NEAR (tip.getPixelAt (64, 2), Theme::raisedTop, 3);
    EXPECT_EQ (tip.getPixelAt (0, 0), juce::Colours::black); // rounded corner
    // The searched area leaves out the border rows and columns, and the high tolerance passes over
    // small shifts in the face, so what remains is the text. It must keep at least 10 px from the
    // left.
    EXPECT_GE (inkBounds (tip, Theme::raisedTop, 60, { 1, 3, 126, 22 }).getX(), 10);
}

TEST (LookAndFeel, TextEditorWellAndOutline)
{
    KobandLookAndFeel laf;
    juce::TextEditor editor;
    // Lets colour lookups on the editor fall back to this look and feel. The editor does not own
    // it, so it is detached again once the drawing is done.
    editor.setLookAndFeel (&laf);
    editor.setBounds (0, 0, 100, 24);

    auto image = canvas (100, 24, juce::Colours::white);
    {
        juce::Graphics g (image);
        // Same order as in a real paint: the translucent outline has to blend with the well
        // already beneath it.
        laf.fillTextEditorBackground (g, 100, 24, editor);
        laf.drawTextEditorOutline (g, 100, 24, editor);
    }
    editor.setLookAndFeel (nullptr);

    EXPECT_COLOUR_NEAR (image.getPixelAt (50, 12), Theme::well, 1);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white); // radius 6
    const auto edge = image.getPixelAt (50, 0);
    // Worked through: 4 + 251 * 26 / 255 = 4 + 25 = 29. The alpha 26 is the 0x1A of the outline
    // colour.
    EXPECT_NEAR (edge.getRed(), 0x04 + (255 - 0x04) * 26 / 255, 3); // white at alpha 26 over the well
}

TEST (LookAndFeel, HorizontalSliderGetsTheCrossfaderTrack)
{
    KobandLookAndFeel laf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 30);

    auto image = canvas (200, 30);
    {
        juce::Graphics g (image);
        // 150 is the thumb's position in pixels, not a slider value. It lies right of the centre
        // mark at 100, so the thumb leaves the mark visible.
        laf.drawLinearSlider (g, 0, 0, 200, 30, 150.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_COLOUR_NEAR (image.getPixelAt (4, 15), Theme::accent, 10);
    EXPECT_COLOUR_NEAR (image.getPixelAt (196, 15), Theme::layerB, 10);
    // The 1 px centre mark straddles pixels 99 and 100: white at alpha 89 split between them.
    EXPECT_NEAR (image.getPixelAt (99, 10).getRed() + image.getPixelAt (100, 10).getRed(), 89, 3);
    // Inside the thumb but 10 px left of its centre and 5 px above it, clear of the grip.
    EXPECT_GT (image.getPixelAt (140, 10).getRed(), 0xE0); // thumb face
    EXPECT_COLOUR_NEAR (image.getPixelAt (150, 15), juce::Colour (0xFF6B7380u), 40); // grip

    // Other styles are left to the V4 drawing.
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setBounds (0, 0, 30, 200);
    juce::LookAndFeel_V4 v4;
    auto mine = canvas (30, 200), theirs = canvas (30, 200);
    {
        juce::Graphics g (mine);
        // The limits differ from the V4 call below on purpose: a slider with a single thumb does
        // not use them, so the images must still agree. Both calls share one slider, so colours
        // looked up through it are the same too.
        laf.drawLinearSlider (g, 0, 0, 30, 200, 80.0f, 10.0f, 190.0f, juce::Slider::LinearVertical, vertical);
    }
    {
        juce::Graphics g (theirs);
        v4.drawLinearSlider (g, 0, 0, 30, 200, 80.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, vertical);
    }
    // Compares all 6000 pixels. ASSERT stops at the first difference instead of reporting
    // thousands.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ (mine.getPixelAt (x, y), theirs.getPixelAt (x, y)) << x << "," << y;
}

TEST (LookAndFeel, AlertAndMenuFonts)
{
    // (An AlertWindow cannot be constructed without a display, so the alert box drawing itself is seen only in
    // the running application.)
    KobandLookAndFeel laf;
    EXPECT_EQ (laf.getAlertWindowButtonHeight(), 30);
    // Fonts are compared whole, height included, so a change of size alone fails the test.
    EXPECT_EQ (laf.getAlertWindowTitleFont(), Fonts::forRole (pelto::tokens::type::title, 15.0f));
    EXPECT_EQ (laf.getAlertWindowMessageFont(), Fonts::forRole (pelto::tokens::type::label, 12.5f));
    EXPECT_EQ (laf.getAlertWindowFont(), Fonts::forRole (pelto::tokens::type::label, 12.5f));
    EXPECT_EQ (laf.getPopupMenuFont(), Fonts::forRole (pelto::tokens::type::label, 12.5f));
}
