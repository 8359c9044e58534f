/*
 * Draws JUCE's stock widgets and rotary dials in one shared style, with colours from Theme and
 * fonts from Fonts::forRole. The constructor fills the colour table that inherited JUCE drawing
 * and several overrides look up. For a dial, drawRotarySlider gathers a DialLook from the slider,
 * compares it with the one kept in that slider's properties, and has paintDial redraw the cached
 * image only when something differs; a slider that is not a DialSlider is painted directly each
 * time. paintDial takes its blurred shadow from dialShadows, which all dials drawn through this
 * object share and which fills on demand.
 */
#include "ui/look/KobandLookAndFeel.h"

#include <cmath>

#include "ui/look/Controls.h"
#include "ui/look/DialSlider.h"
#include "ui/look/Fonts.h"

namespace
{
// alpha is a byte, 0 to 255. The cast is needed because Colour::withAlpha also has a float
// overload taking 0 to 1, so a plain int would be ambiguous; a value above 255 would wrap.
juce::Colour whiteAt (int alpha)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

// Insets by half a pixel, because a stroke is centred on its path: at width 100 the path runs from
// 0.5 to 99.5 and a 1 px line covers exactly 0 to 100. Sizes below 1 give an empty rectangle, not
// a negative one.
juce::Rectangle<float> outlineBounds (float width, float height)
{
    return { 0.5f, 0.5f, std::max (0.0f, width - 1.0f), std::max (0.0f, height - 1.0f) };
}

// Angles are in radians, clockwise from twelve o'clock, as JUCE's arcs take them.
void strokeArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width,
                juce::PathStrokeType::EndCapStyle caps = juce::PathStrokeType::rounded)
{
    juce::Path arc;
    // The final true starts a new sub-path at the arc's first point; without it the path would
    // gain a straight line from (0, 0).
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, caps));
}
} // namespace

KobandLookAndFeel::KobandLookAndFeel()
    : valueLgFont (Fonts::forRole (pelto::tokens::type::valueLg, 0.0f)),
      unitFont (Fonts::forRole (pelto::tokens::type::unit, 0.0f).withExtraKerningFactor (0.06f)),
      valueFont (Fonts::forRole (pelto::tokens::type::value, 11.0f))
{
    // Only the text of a slider's box shows: its background and outline are fully transparent.
    setColour (juce::Slider::textBoxTextColourId, Theme::ink1);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, Theme::ink2);
    setColour (juce::TooltipWindow::backgroundColourId, Theme::raisedTop.withAlpha ((juce::uint8) 240));
    setColour (juce::TooltipWindow::textColourId, Theme::ink1);
    setColour (juce::TooltipWindow::outlineColourId, whiteAt (20));
    setColour (juce::PopupMenu::backgroundColourId, Theme::panel.withAlpha ((juce::uint8) 250));
    setColour (juce::PopupMenu::textColourId, Theme::ink2);
    setColour (juce::PopupMenu::headerTextColourId, Theme::ink3);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Theme::accent.withAlpha ((juce::uint8) 51));
    setColour (juce::PopupMenu::highlightedTextColourId, Theme::ink1);
    setColour (juce::AlertWindow::backgroundColourId, Theme::panel);
    setColour (juce::AlertWindow::textColourId, Theme::ink1);
    setColour (juce::AlertWindow::outlineColourId, whiteAt (20));
    setColour (juce::TextEditor::backgroundColourId, Theme::well);
    setColour (juce::TextEditor::textColourId, Theme::ink1);
    setColour (juce::TextEditor::outlineColourId, whiteAt (26));
    setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent.withAlpha ((juce::uint8) 178));
    setColour (juce::TextEditor::highlightColourId, Theme::accent.withAlpha ((juce::uint8) 89));
    setColour (juce::CaretComponent::caretColourId, Theme::accent);
    setColour (juce::TextButton::buttonColourId, Theme::panel2);
    setColour (juce::TextButton::textColourOffId, Theme::ink2);
    setColour (juce::TextButton::textColourOnId, Theme::ink1);
    // drawToggleButton reads this through the button, so a single button can override it with its
    // own colour.
    setColour (juce::ToggleButton::tickColourId, Theme::accent);
    setColour (juce::ComboBox::textColourId, Theme::ink1);
    setColour (juce::ScrollBar::thumbColourId, whiteAt (46));
}

KobandLookAndFeel::~KobandLookAndFeel() = default;

//==============================================================================
bool KobandLookAndFeel::styleIsBold (const juce::String& style)
{
    // Holds the current run of letters and digits; any other character ends the run. "Semi Bold
    // Italic" matches at the space after "Bold", while "SemiBold" is one word and does not match.
    juce::String word;
    auto isBold = [&word] { return word.equalsIgnoreCase ("bold"); };
    for (auto p = style.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isLetterOrDigit (c))
        {
            word += juce::String::charToString (c);
            continue;
        }
        if (isBold())
            return true;
        word.clear();
    }
    // The last word has no separator after it, so "Semi Bold" is recognised only here. An empty
    // style leaves an empty word and gives false.
    return isBold();
}

juce::Typeface::Ptr KobandLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The default sans-serif name is a JUCE placeholder, not a real face, so only fonts that ask
    // for no particular typeface are redirected. Named fonts, and a face that is null, go to the
    // base class.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        const auto& faces = Fonts::faces();
        // There are just two weights to choose from: a style without the word "bold", whatever
        // else it says, gets the regular face.
        auto face = styleIsBold (font.getTypefaceStyle()) ? faces.plexSemiBold : faces.plexRegular;
        if (face != nullptr)
            return face;
    }
    return juce::LookAndFeel::getTypefaceForFont (font);
}

//==============================================================================
void KobandLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    // A fully transparent background colour switches the box off for that button. Apart from this
    // test the colour is not used; the look comes from paintRaised and the toggle state.
    if (backgroundColour.getAlpha() == 0)
        return;

    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // Filled by position: hover, pressed, enabled. drawToggleButton and drawComboBox rely on the
    // same order.
    const pelto::controls::State state { highlighted, down, button.isEnabled() };

    if (button.getToggleState())
    {
        pelto::controls::paintRaised (g, outlineBounds (w, h), state, Theme::accent.withAlpha ((juce::uint8) 178));
        g.setColour (Theme::accent.withAlpha ((juce::uint8) 64));
        // Places a second, fainter ring 1.5 px inside the border: at width 100 the border path
        // runs from 0.5 to 99.5 and this one from 2 to 98. The clamps keep tiny buttons from
        // producing negative sizes.
        const float outerW = std::max (0.0f, w - 1.0f);
        const float outerH = std::max (0.0f, h - 1.0f);
        g.drawRoundedRectangle (2.0f, 2.0f, std::max (0.0f, outerW - 3.0f), std::max (0.0f, outerH - 3.0f), 6.0f, 1.0f);
    }
    else
    {
        pelto::controls::paintRaised (g, outlineBounds (w, h), state, whiteAt (20));
    }
}

void KobandLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    g.setFont (Fonts::forRole (pelto::controls::type::button, 0.0f));
    // Disabled is tested first, so a disabled button that is toggled on still has dim text.
    if (! button.isEnabled())
        g.setColour (Theme::ink3);
    else if (button.getToggleState() || highlighted)
        g.setColour (Theme::ink1);
    else
        g.setColour (Theme::ink2);
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, false);
}

void KobandLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto font = Fonts::forRole (pelto::controls::type::pill, 0.0f);
    // Upper-cased before measuring, since this is the text that gets painted; measuring the
    // original could make the pill too narrow.
    const auto text = button.getButtonText().toUpperCase();

    const float w = (float) button.getWidth();
    const float h = (float) button.getHeight();
    // Text 60.3 px wide gives 61 + 32 = 93 px, never more than the button's width. In a 200 by 40
    // button the pill is then 93 by 26 and sits centred at (53.5, 7).
    const float pillW = std::min (std::ceil (font.getStringWidthFloat (text)) + 32.0f, w);
    const float pillH = std::min (26.0f, h);
    const juce::Rectangle<float> pill ((w - pillW) / 2.0f, (h - pillH) / 2.0f, pillW, pillH);

    pelto::controls::paintPill (g, pill, text, font, button.getToggleState(),
                                button.findColour (juce::ToggleButton::tickColourId),
                                { highlighted, down, button.isEnabled() });
}

//==============================================================================
void KobandLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                      juce::TextLayout& layout)
{
    const auto w = (float) alert.getWidth();
    const auto h = (float) alert.getHeight();
    // Looked up on this look-and-feel and not on the alert, so a colour set on one AlertWindow has
    // no effect here.
    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (whiteAt (23));
    g.drawRoundedRectangle (outlineBounds (w, h), 10.0f, 1.0f);

    // The 4 px taken off the top also come off the height, so the text area's bottom edge stays
    // where JUCE put it.
    layout.draw (g, juce::Rectangle<float> ((float) textArea.getX(), (float) textArea.getY() + 4.0f,
                                            (float) textArea.getWidth(), (float) std::max (0, textArea.getHeight() - 4)));
}

int KobandLookAndFeel::getAlertWindowButtonHeight() { return 30; }
juce::Font KobandLookAndFeel::getAlertWindowTitleFont() { return Fonts::forRole (pelto::tokens::type::title, 15.0f); }
juce::Font KobandLookAndFeel::getAlertWindowMessageFont() { return Fonts::forRole (pelto::tokens::type::label, 12.5f); }
juce::Font KobandLookAndFeel::getAlertWindowFont() { return Fonts::forRole (pelto::tokens::type::label, 12.5f); }

//==============================================================================
void KobandLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Asked of the editor, so a colour set on a single editor wins over the constructor's default.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
}

void KobandLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The true also counts focus held by a child component of the editor.
    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (outlineBounds ((float) width, (float) height), 6.0f, 1.0f);
}

//==============================================================================
void KobandLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (whiteAt (20));
    g.drawRect (0, 0, width, height, 1);
}

void KobandLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    const auto& role = pelto::tokens::type::section;
    g.setFont (Fonts::forRole (role, 0.0f));
    g.setColour (role.colour);
    // The left and top insets are also subtracted from the size, so the text never runs past the
    // area's right or bottom edge.
    g.drawText (role.upper ? sectionName.toUpperCase() : sectionName,
                area.getX() + 12, area.getY() + 4, std::max (0, area.getWidth() - 12), std::max (0, area.getHeight() - 4),
                juce::Justification::centredLeft, false);
}

// getIdealPopupMenuItemSize works out the row height from this font, so a new size here carries
// over to the rows.
juce::Font KobandLookAndFeel::getPopupMenuFont() { return Fonts::forRole (pelto::tokens::type::label, 12.5f); }

void KobandLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // Separators and menus with a fixed row height keep V4's result; only rows sized from the font
    // are enlarged.
    if (isSeparator || standardMenuItemHeight > 0)
        return;
    // An item draws its text at most (row height - 2) / 1.3 high: a row of the font's height times 1.3, as V4
    // makes it, would shrink the label role's 12.5 px to 10.8.
    const int rowHeight = (int) std::ceil (getPopupMenuFont().getHeight() * 1.3f + 2.0f);
    // V4's width includes twice the row height as side room, so the width must grow with the
    // height, and before idealHeight is overwritten. For a 12.5 px font V4 gives a 16 px row;
    // rowHeight is ceil (18.25) = 19, so the width grows by 6.
    idealWidth += 2 * (rowHeight - idealHeight);
    idealHeight = rowHeight;
}

//==============================================================================
void KobandLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                      juce::ComboBox& box)
{
    // isMouseOver (true) includes child components; without it the hover look would vanish while
    // the pointer is over the label that covers most of the box.
    pelto::controls::paintRaised (g, { 0.0f, 0.0f, (float) width, (float) height },
                                  { box.isMouseOver (true), isButtonDown, box.isEnabled() }, whiteAt (20));

    const float w = (float) width;
    const float midY = (float) height / 2.0f;
    juce::Path triangle;
    // The arrow spans w - 15 to w - 8. positionComboBoxText ends the label at 9 + (w - 24) = w -
    // 15, just where the arrow begins, so the two sets of numbers must change together.
    triangle.addTriangle (w - 15.0f, midY - 2.0f, w - 8.0f, midY - 2.0f, w - 11.5f, midY + 2.5f);
    g.setColour (Theme::ink3);
    g.fillPath (triangle);
}

// Counting stops at the first character that is not a letter: "1/16" has none and "Low pass" has
// three, so both are code, while "Sine" has four in mixed case and is not. "SOFT" counts as code
// by its capitals, and so does an empty text.
bool KobandLookAndFeel::isCodeText (const juce::String& text)
{
    int letters = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && juce::CharacterFunctions::isLetter (*p); ++p)
        ++letters;
    return letters < 4 || text == text.toUpperCase();
}

juce::Font KobandLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return Fonts::forRole (isCodeText (box.getText()) ? pelto::controls::type::choiceCode
                                                      : pelto::controls::type::choiceWord, 0.0f);
}

void KobandLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Removes the label's own border so that the 9 px inset below is the only one. Font and colour
    // are taken from the box's text and enabled state at the time of this call.
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setBounds (9, 0, std::max (0, box.getWidth() - 24), box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, box.isEnabled() ? Theme::ink1 : Theme::ink3);
}

//==============================================================================
void KobandLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    juce::ignoreUnused (minSliderPos, maxSliderPos);
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, 0.0f, 0.0f, style, slider);
        return;
    }

    const float fx = (float) x, fw = (float) width;
    // Centres the 6 px track: with a height of 30 it starts at y + 12, and cy is y + 15.
    const float ty = (float) y + (float) (height - 6) / 2.0f;
    const float cy = (float) y + (float) height / 2.0f;

    // The gradient is tied to the track's ends and not to the thumb, so the track looks the same
    // at each value.
    juce::ColourGradient track (Theme::accent, fx, 0.0f, Theme::layerB, fx + fw, 0.0f, false);
    track.addColour (0.5, whiteAt (31));
    g.setGradientFill (track);
    g.fillRoundedRectangle (fx, ty, fw, 6.0f, 3.0f);

    g.setColour (whiteAt (89));
    // A centre mark that stands 3 px above and below the track. It is painted before the thumb,
    // which covers it when the slider is near the middle.
    g.fillRect (juce::Rectangle<float> (fx + fw / 2.0f - 0.5f, ty - 3.0f, 1.0f, 12.0f));

    const juce::Rectangle<float> thumb (sliderPos - 15.0f, cy - 9.0f, 30.0f, 18.0f);
    juce::Path thumbPath;
    thumbPath.addRoundedRectangle (thumb, 6.0f);
    // Drawn before the thumb is filled, so that only the part outside the thumb remains visible.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 153), 8, { 0, 3 }).drawForPath (g, thumbPath);
    const auto thumbTop = slider.isMouseOverOrDragging() ? juce::Colour (0xFFFFFFFFu) : juce::Colour (0xFFF4F6F9u);
    g.setGradientFill (juce::ColourGradient (thumbTop, thumb.getX(), thumb.getY(),
                                             juce::Colour (0xFFB9C0CAu), thumb.getX(), thumb.getBottom(), false));
    g.fillPath (thumbPath);

    g.setColour (juce::Colour (0xFF6B7380u));
    // A thin grip line centred on sliderPos, marking the exact position within the 30 px thumb.
    g.fillRect (juce::Rectangle<float> (sliderPos - 0.7f, cy - 4.5f, 1.4f, 9.0f));
}

//==============================================================================
juce::Rectangle<int> KobandLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto b = juce::LookAndFeel_V2::getTooltipBounds (tipText, screenPos, parentArea);
    // Grows the V2 box by 4 px on the left and right and 2 px above and below, keeping its centre:
    // 100 by 20 at (50, 50) becomes 108 by 24 at (46, 48).
    return { b.getX() - 4, b.getY() - 2, std::max (0, b.getWidth() + 8), std::max (0, b.getHeight() + 4) };
}

void KobandLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (outlineBounds ((float) width, (float) height), 6.0f, 1.0f);

    g.setColour (Theme::ink1);
    // The line count below divides by 12, the size asked for here, so the two should change
    // together. A height of 80 allows (80 - 8) / 12 = 6 lines; a height of 24 gives 1, which is
    // raised to 3.
    g.setFont (Fonts::forRole (pelto::tokens::type::label, 12.0f));
    // As many lines as the tip's height holds (it is laid out for a larger face), so that a long message shows
    // whole.
    g.drawFittedText (text, 10, 4, std::max (0, width - 20), std::max (0, height - 8), juce::Justification::centredLeft,
                      std::max (3, (height - 8) / 12));
}

//==============================================================================
namespace
{
// The last drawing of a dial, kept on the slider: a window repaint that finds the dial unchanged draws the
// image instead of some twenty arcs.
struct DialCache : juce::ReferenceCountedObject
{
    // Null until the first drawing, and also while the slider's bounds are empty.
    juce::Image image;
    KobandLookAndFeel::DialLook look;
    juce::Rectangle<int> bounds;
    // Physical pixels per logical pixel used for the image. The starting 0 matches no real scale,
    // since drawRotarySlider uses at least 1.
    float scale = 0.0f;
};

const juce::Identifier dialCacheProperty ("koband.dialCache");

bool sameLook (const KobandLookAndFeel::DialLook& a, const KobandLookAndFeel::DialLook& b)
{
    // Must cover each DialLook field that paintDial reads. A field left out here would let a dial
    // keep showing an outdated image after that field changes. Floats are compared exactly, so the
    // smallest movement causes a redraw.
    return a.square == b.square && a.position == b.position && a.origin == b.origin && a.dimmed == b.dimmed
           && a.hover == b.hover && a.fill == b.fill && a.parts.number == b.parts.number && a.parts.unit == b.parts.unit;
}
} // namespace

void KobandLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider& slider)
{
    auto* dial = dynamic_cast<pelto::lush::DialSlider*> (&slider);
    // A DialSlider with a positive diameter sets its own size, otherwise the shorter side decides.
    // In a 60 by 50 area a diameter of 40 puts the square at (10, 5); without one the side is 50.
    const float d = dial != nullptr && dial->diameter > 0 ? (float) dial->diameter : (float) std::min (width, height);

    DialLook look;
    look.square = { (float) x + ((float) width - d) / 2.0f, (float) y + ((float) height - d) / 2.0f, d, d };
    look.position = sliderPos;
    look.origin = dial != nullptr ? dial->arcOrigin : 0.0f;
    look.dimmed = ! slider.isEnabled() || (dial != nullptr && dial->dimmed);
    // A disabled slider never shows the hover look, even with the pointer over it.
    look.hover = slider.isMouseOverOrDragging() && slider.isEnabled();
    look.fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // Only large dials print their value. On the others the parts stay empty, so a change of text
    // alone does not force a redraw.
    if (pelto::lush::Geometry::forSize (d).large)
        look.parts = pelto::lush::partsOf (slider);

    if (dial == nullptr)
    {
        paintDial (g, look);
        return;
    }

    auto& properties = slider.getProperties();
    // A missing property yields a void var, whose object is null, so a first paint and a foreign
    // object under this name both end in a new cache.
    auto* cache = dynamic_cast<DialCache*> (properties[dialCacheProperty].getObject());
    if (cache == nullptr)
    {
        cache = new DialCache();
        // The var holds a counted reference, which keeps the cache alive as long as the property
        // stays on the slider. The raw pointer used below relies on that.
        properties.set (dialCacheProperty, juce::var (cache));
    }

    // Renders at the display's resolution, so the image stays sharp: a 60 px slider gets a 120 px
    // image at scale 2. Below 1 the logical size is kept.
    const float scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto bounds = slider.getLocalBounds();
    if (cache->image.isNull() || cache->scale != scale || cache->bounds != bounds || ! sameLook (cache->look, look))
    {
        // The look, scale and bounds are stored together with the new image, so that the next
        // paint compares against exactly what was drawn.
        cache->look = look;
        cache->scale = scale;
        cache->bounds = bounds;
        // An image cannot have a zero size, so empty bounds store a null one. The final true
        // clears the pixels to transparent, letting what lies behind the dial show through.
        cache->image = bounds.isEmpty() ? juce::Image()
                                        : juce::Image (juce::Image::ARGB, juce::roundToInt ((float) bounds.getWidth() * scale),
                                                       juce::roundToInt ((float) bounds.getHeight() * scale), true);
        if (cache->image.isValid())
        {
            juce::Graphics ig (cache->image);
            // Lets paintDial work in the slider's logical coordinates whatever the image's
            // resolution.
            ig.addTransform (juce::AffineTransform::scale (scale));
            paintDial (ig, look);
        }
    }

    if (cache->image.isNull())
        return;
    // The image covers the slider's whole local bounds, and look.square already includes x and y,
    // so it is drawn at the origin without adding them again.
    if (scale == 1.0f)
        g.drawImageAt (cache->image, 0, 0);
    else
        g.drawImageTransformed (cache->image, juce::AffineTransform::scale (1.0f / scale));
}

// Returns a reference into the map. It stays valid when later sizes are added, because std::map
// does not move its elements.
const juce::Image& KobandLookAndFeel::shadowFor (const pelto::lush::Geometry& geometry)
{
    const float r = geometry.bodyRadius;
    // The lowest bit tells large dials from small ones; the rest is the radius in quarter pixels.
    // A radius of 17.3 gives 69, so the key is 138, or 139 for a large dial. Radii that round
    // alike share the image made for the first of them.
    const int key = (geometry.large ? 1 : 0) + 2 * juce::roundToInt (4.0f * r);
    auto found = dialShadows.find (key);
    if (found != dialShadows.end())
        return found->second;

    // Leaves room for the blur: 12 px on each side for a radius of 6, or 18 px for the large
    // dial's 9. With r = 20 the side is 64 or 76.
    const int side = (int) std::ceil (2.0f * r) + 24 + (geometry.large ? 12 : 0);
    juce::Image image (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics ig (image);
        juce::Path circle;
        const float half = (float) side / 2.0f;
        circle.addEllipse (half - r, half - r, 2.0f * r, 2.0f * r);
        const auto shade = juce::Colours::black.withAlpha ((juce::uint8) 140);
        // No offset here: paintDial shifts the finished image downwards when it draws it.
        juce::DropShadow (shade, geometry.large ? 9 : 6, {}).drawForPath (ig, circle);
        ig.setColour (shade);
        ig.fillPath (circle);
    }
    return dialShadows.emplace (key, std::move (image)).first->second;
}

// Paints from back to front, so the order of the steps matters. It takes the dial's state from
// look alone and never from the slider; anything new that affects the drawing has to go through
// DialLook and sameLook, or the cached image will miss it.
void KobandLookAndFeel::paintDial (juce::Graphics& g, const DialLook& look)
{
    using namespace pelto::lush;

    const auto geometry = Geometry::forSize (look.square.getWidth());
    const auto c = look.square.getCentre();
    const float r = geometry.bodyRadius;
    const float originAngle = angleOf (look.origin);
    const float valueAngle = angleOf (look.position);
    const auto ramp = rampFor (look.fill);

    // Shadow: blurred once per size, then blitted slightly below the body.
    if (r > 4.0f)
    {
        const auto& shadow = shadowFor (geometry);
        const float half = (float) shadow.getWidth() / 2.0f;
        // drawImageAt uses the context's current opacity, so one left over from earlier drawing
        // would fade the shadow.
        g.setOpacity (1.0f);
        // The shift is 0.14 of the radius, 2.8 px for r = 20, before rounding to whole pixels.
        g.drawImageAt (shadow, juce::roundToInt (c.x - half), juce::roundToInt (c.y + 0.14f * r - half));
    }

    // Track.
    g.setColour (Theme::lineTrack);
    // 2.3561945 rad is 135 degrees: the track sweeps 270 degrees and leaves its gap at the bottom.
    strokeArc (g, c, geometry.arcRadius, -2.3561945f, 2.3561945f, geometry.stroke);

    // Value arc with its glow, darkest at the origin and lightest at the value.
    if (std::abs (valueAngle - originAngle) > 0.008726646f)
    {
        // Reached only above 0.008726646 rad, half a degree, so a value at its origin shows the
        // bare track. Sorting the two angles lets the same strokes serve values on either side of
        // the origin.
        const float lo = std::min (valueAngle, originAngle);
        const float hi = std::max (valueAngle, originAngle);
        const float sweep = hi - lo;

        if (! look.dimmed)
        {
            // The glow is four translucent strokes laid over each other, widest first, so it grows
            // denser towards the arc. A small dial at rest has a spread of 5 and a widest stroke
            // of stroke + 10; a large hovered one has 11.2 and stroke + 19.92.
            const float spread = 2.0f * (geometry.large ? 3.5f : 2.5f) * (look.hover ? 1.6f : 1.0f);
            const float strength = look.hover ? 0.55f : 0.45f;
            const float alphas[] = { 0.045f, 0.058f, 0.078f, 0.12f };
            const float widths[] = { 1.6f, 1.04f, 0.56f, 0.0f };
            for (int k = 0; k < 4; ++k)
            {
                // The alphas are set for the resting strength of 0.45, where the factor is 1. The
                // last one, 0.12, becomes 31 at rest and 37 on hover.
                const int alpha = juce::roundToInt (255.0f * std::min (1.0f, alphas[k] * strength / 0.45f));
                g.setColour (ramp.mid.withAlpha ((juce::uint8) alpha));
                strokeArc (g, c, geometry.arcRadius, lo, hi, geometry.stroke + 2.0f + spread * widths[k]);
            }
        }

        // A gradient cannot follow an arc directly, so the arc is cut into pieces of one colour
        // each.
        constexpr int segments = 18;
        const bool rising = valueAngle > originAngle;
        for (int i = 0; i < segments; ++i)
        {
            const float from = lo + (float) i * sweep / (float) segments;
            // Each piece runs 0.6 degrees into the next to hide the seams; the limit keeps the
            // last one from passing the end of the arc.
            const float to = std::min (hi, lo + (float) (i + 1) * sweep / (float) segments + 0.010471975f);
            const float f = ((float) i + 0.5f) / (float) segments;
            // f is the middle of the piece, so the ramp runs from about 0.32 to 0.98. Below the
            // origin f is mirrored, which keeps the lightest end at the value.
            g.setColour (look.dimmed ? Theme::offArc : rampAt (ramp, 0.3f + 0.7f * (rising ? f : 1.0f - f)));
            // Only the arc's two end pieces get round caps; on the inner ones they would bulge
            // into neighbours of another colour.
            const bool end = i == 0 || i == segments - 1;
            strokeArc (g, c, geometry.arcRadius, from, to, geometry.stroke,
                       end ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt);
        }
    }

    // The dial's own ring list is always empty; the overlay draws nothing here.
    LushDial::paintModRings (g, c, geometry, {}, look.dimmed);

    // Body with a rim lit from above.
    if (r > 2.0f)
    {
        const auto top = look.hover ? juce::Colour (0xFF2A2E37u).brighter (0.08f) : juce::Colour (0xFF2A2E37u);
        // A radial gradient centred above the middle makes the light seem to come from the top.
        // With r = 20 its centre lies 8.8 px up, and the outer colour is reached 2.4 px below the
        // body's bottom edge.
        juce::ColourGradient body (top, c.x, c.y - 0.44f * r, Theme::accentInk, c.x, c.y + 1.12f * r, true);
        body.addColour (0.55, juce::Colour (0xFF14161Bu));
        g.setGradientFill (body);
        g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

        // Fades to nothing at the dial's centre height, so the lower half of the rim stays unlit.
        g.setGradientFill (juce::ColourGradient (whiteAt (look.hover ? 97 : 76), c.x, c.y - r,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), c.x, c.y, false));
        g.drawEllipse (c.x - r + 0.5f, c.y - r + 0.5f, std::max (0.0f, 2.0f * r - 1.0f), std::max (0.0f, 2.0f * r - 1.0f), 1.0f);
    }

    // Pointer.
    if (r > 4.0f)
    {
        const float outer = r - (geometry.large ? 2.0f : 1.5f);
        // A large dial gets a short tick near the rim, from 28 down to 23 for r = 30, which leaves
        // the middle free for the text. On a small one with r = 10 the pointer runs from 8.5 in to
        // 3.8.
        const float inner = geometry.large ? r - 7.0f : 0.38f * r;
        juce::Path pointer;
        pointer.startNewSubPath (pointAt (c, valueAngle, outer));
        pointer.lineTo (pointAt (c, valueAngle, inner));
        g.setColour (look.dimmed ? Theme::ink3 : Theme::ink1);
        g.strokePath (pointer, juce::PathStrokeType (geometry.large ? 2.2f : 2.0f, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    // Value and unit inside a large dial.
    if (geometry.large && look.parts.number.isNotEmpty())
    {
        const float maxWidth = 1.7f * r;
        // A copy, so that shrinking it for one dial leaves the shared member at its full size.
        auto font = valueLgFont;
        const float width = font.getStringWidthFloat (look.parts.number);
        // Shrinks in proportion to the excess, but not below 11 points: with r = 20 the limit is
        // 34 px, so text 68 px wide asks for half the height.
        if (width > maxWidth && width > 0.0f)
            font = font.withPointHeight (std::max (11.0f, font.getHeightInPoints() * maxWidth / width));

        g.setColour (look.dimmed ? Theme::ink3 : Theme::ink1);
        const bool hasUnit = look.parts.unit.isNotEmpty();
        // With a unit the number moves up 2.5 px to make room for the second line, whose baseline
        // is at c.y + 16.
        const float baseline = c.y + (hasUnit ? 3.0f : 5.5f);
        // The half pixel absorbs rounding after the font was scaled to fit exactly.
        if (font.getStringWidthFloat (look.parts.number) <= maxWidth + 0.5f)
        {
            drawCentredOnBaseline (g, font, look.parts.number, c.x, baseline);
        }
        else
        {
            // Still too wide at the smallest size: the text is squeezed to as little as 0.7 of its
            // width on a single line. The box starts one ascent above the baseline, to line up
            // with the other branch.
            g.setFont (font);
            g.drawFittedText (look.parts.number,
                              juce::Rectangle<int> (juce::roundToInt (c.x - maxWidth / 2.0f),
                                                    juce::roundToInt (baseline - font.getAscent()),
                                                    juce::roundToInt (maxWidth), juce::roundToInt (font.getHeight())),
                              juce::Justification::centred, 1, 0.7f);
        }

        if (hasUnit)
        {
            g.setColour (Theme::ink3);
            drawCentredOnBaseline (g, unitFont, look.parts.unit.toUpperCase(), c.x, c.y + 16.0f);
        }
    }

    // Comes last, so whatever it draws lies over the body, pointer and text.
    LushDial::paintModTag (g, c, geometry, 0, look.dimmed, valueFont);
}
