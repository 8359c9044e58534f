/*
 * Draws a strip with a two-way view switch and one chip per effect stage, and turns clicks on it
 * into parameter edits and callbacks. No geometry is stored: painting and hit testing both call
 * computeLayout(), so the drawn and the clickable parts come from the same numbers. Mouse movement
 * sets the hot part, which decides highlight, tooltip and cursor, while a release is hit-tested
 * afresh. Lamps are painted from the onBits mask, not from the parameters, so a parameter change
 * shows once the mask is refreshed and the bar repainted.
 */
#include "ui/views/FxBar.h"

#include <cmath>

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/MouseRules.h"

namespace koband
{
namespace
{
const juce::StringArray& segmentLabels()
{
    static const juce::StringArray labels { "SOUND", "FX" };
    return labels;
}

juce::Font segmentFont() { return Fonts::forRole (pelto::controls::type::segmentNav, 0.0f); }
// Measuring and drawing a caption must use the same font, or the chip widths no longer fit the
// text.
juce::Font captionFont() { return Fonts::forRole (pelto::tokens::type::nav, 0.0f); }
juce::Font hintFont() { return Fonts::forRole (pelto::tokens::type::hint, 0.0f); }

constexpr pelto::controls::SegmentStyle segmentStyle { 12.0f, false };

bool positive (juce::Rectangle<float> r) noexcept { return r.getWidth() > 0.0f && r.getHeight() > 0.0f; }

// Left and top edges inclusive.
bool inside (juce::Rectangle<float> r, juce::Point<float> p) noexcept
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}
} // namespace

// Names and ids run in parallel: entry i of both belongs to stage i.
FxBar::FxBar (const juce::StringArray& stageNames, const juce::StringArray& stageIds, juce::AudioProcessorValueTreeState& tree)
    : state (tree), names (stageNames), ids (stageIds)
{
    setWantsKeyboardFocus (true);
    // A click leaves the keyboard focus where it was, so clicking the bar does not bring up the
    // focus ring.
    setMouseClickGrabsKeyboardFocus (false);
    onBits = stageBits();
    repaint();
}

FxBar::~FxBar() = default;

float FxBar::textW (const juce::String& caption)
{
    return pelto::controls::textWidth (captionFont(), caption);
}

// Packs the stage states into one int, so a single comparison tells whether a lamp changed: stages
// 0 and 2 on give 1 + 4 = 5. Stages past the 32 bits are left out, and an id the tree lacks leaves
// its bit clear.
int FxBar::stageBits() const
{
    int bits = 0;
    for (int i = 0; i < std::min (ids.size(), 32); ++i)
        if (auto* p = state.getParameter (ids[i]))
            if (p->getValue() > 0.5f)
                bits |= (int) (1u << i);
    return bits;
}

bool FxBar::stageOn (int stage) const noexcept
{
    return stage >= 0 && stage < 32 && (onBits & (int) (1u << stage)) != 0;
}

// Works from the left: the switch, then chips until one would pass the right margin, then the
// hint. With sw = 130 the switch ends at 139 and the first chip starts at 157; a 40 px caption
// makes it 74 wide, so the next starts at 231 + 18 = 249.
FxBar::Layout FxBar::computeLayout() const
{
    Layout layout;
    const float W = (float) getWidth(), H = (float) getHeight();
    const float cy = H / 2.0f;

    const auto font = segmentFont();
    float labelsWidth = 6.0f;
    for (const auto& label : segmentLabels())
        labelsWidth += std::ceil (pelto::controls::textWidth (font, label)) + 2.0f * segmentStyle.margin;
    const float sw = std::ceil (labelsWidth);
    layout.segments = { 9.0f, cy - 14.0f, sw, 28.0f };

    const float limit = W - 9.0f;
    float x = sw + 27.0f;
    float end = x;
    bool allPlaced = true;
    // Every stage gets an entry up front, so a chip's index stays its stage number even when the
    // row is cut short.
    layout.chips.assign ((size_t) names.size(), {});
    for (int i = 0; i < names.size(); ++i)
    {
        const float cw = textW (names[i]) + 34.0f;
        if (x + cw > limit)
        {
            // Stopping here keeps the visible chain an unbroken run from the first stage, even if
            // a later, shorter caption would fit.
            allPlaced = false;
            break;
        }
        layout.chips[(size_t) i] = { x, cy - 13.0f, cw, 26.0f };
        end = x + cw + 6.0f;
        x += cw + 18.0f;
    }
    if (! allPlaced)
        end = x;

    const float hw = pelto::controls::textWidth (hintFont(), hintText) + 2.0f;
    if (limit - end >= 16.0f + hw)
        layout.hint = { limit - hw, cy - 8.0f, hw, 16.0f };
    return layout;
}

FxBar::Hit FxBar::hitTestParts (juce::Point<float> p) const
{
    const auto layout = computeLayout();
    const int s = pelto::controls::segmentAt (layout.segments, segmentFont(), segmentLabels(), p, segmentStyle);
    if (s >= 0)
        return { Hit::segment, s };

    for (int i = 0; i < (int) layout.chips.size(); ++i)
    {
        const auto& chip = layout.chips[(size_t) i];
        if (! positive (chip))
            continue;
        // The clickable area reaches 3 px past the chip's sides and 7 px above and below. Chips
        // stand 18 px apart, so neighbouring areas keep 12 px between them and cannot overlap.
        const juce::Rectangle<float> area (chip.getX() - 3.0f, chip.getY() - 7.0f,
                                           std::max (0.0f, chip.getWidth() + 6.0f), std::max (0.0f, chip.getHeight() + 14.0f));
        // The dot ends 17 px into the chip and the caption starts at 24, so 20.5 splits the space
        // between them evenly.
        if (inside (area, p))
            return { p.x < chip.getX() + 20.5f ? Hit::bypassDot : Hit::stageName, i };
    }
    return {};
}

juce::String FxBar::tooltipFor (Hit h) const
{
    if (h.index < 0 || h.index >= names.size())
        return {};
    const auto& caption = names[h.index];
    if (h.kind == Hit::stageName)
        return "Open " + caption;
    if (h.kind == Hit::bypassDot)
        return (stageOn (h.index) ? "Bypass " : "Turn on ") + caption;
    return {};
}

void FxBar::setHot (Hit h)
{
    if (h == hot)
        return;
    hot = h;
    setTooltip (tooltipFor (h));
    repaint();
}

void FxBar::toggleStage (int stage)
{
    if (stage < 0 || stage >= ids.size())
        return;
    auto* param = state.getParameter (ids[stage]);
    if (param == nullptr)
        return;

    param->beginChangeGesture();
    param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.0f : 1.0f);
    param->endChangeGesture();

    // Read back from the parameters instead of flipped locally, so the lamp shows the value the
    // parameter really holds.
    const int bits = stageBits();
    if (bits != onBits)
    {
        onBits = bits;
        repaint();
    }

    // The tooltip must swap between "Bypass" and "Turn on" while the pointer rests on the dot.
    // setHot() returns early for an unchanged part, so hot is cleared first.
    const auto remembered = hot;
    hot = {};
    setHot (remembered);
}

void FxBar::changeView (View newView)
{
    if (newView == view)
        return;
    // Stored before the callbacks, so listeners read the new view and a nested call with the same
    // view ends at the check above.
    view = newView;
    repaint();
    if (onViewChange)
        onViewChange (newView);
    if (onChange)
        onChange();
}

void FxBar::mouseMove (const juce::MouseEvent& e) { setHot (hitTestParts (e.position)); }
void FxBar::mouseEnter (const juce::MouseEvent& e) { setHot (hitTestParts (e.position)); }

void FxBar::mouseExit (const juce::MouseEvent&)
{
    if (hot != Hit {})
    {
        hot = {};
        setTooltip ({});
        repaint();
    }
}

void FxBar::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the pressed component even when the pointer has left it, so the
    // position is checked too.
    if (pelto::controls::isPopupClick (e.mods) || ! inside (getLocalBounds().toFloat(), e.position))
        return;

    const auto h = hitTestParts (e.position);
    switch (h.kind)
    {
        case Hit::stageName:
            // Set before changeView(), so its listeners already find the new selection. onStage
            // runs even when the effects view was already showing.
            selectedStage = h.index;
            repaint();
            changeView (View::fx);
            if (onStage)
                onStage (h.index);
            break;
        case Hit::bypassDot:
            toggleStage (h.index);
            break;
        case Hit::segment:
            changeView (h.index >= 1 ? View::fx : View::sound);
            break;
        default:
            break;
    }
}

juce::MouseCursor FxBar::getMouseCursor()
{
    return hot.kind != Hit::none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

// Each arrow names a fixed view rather than stepping, and is consumed even if that view is
// showing. With a modifier held, the key is left for others to handle.
bool FxBar::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::rightKey)
    {
        changeView (View::fx);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::leftKey)
    {
        changeView (View::sound);
        return true;
    }
    return false;
}

void FxBar::focusGained (FocusChangeType) { repaint(); }
void FxBar::focusLost (FocusChangeType) { repaint(); }

void FxBar::paint (juce::Graphics& g) { paintBar (g, hasKeyboardFocus (false)); }

void FxBar::paintBar (juce::Graphics& g, bool focused) const
{
    const auto L = computeLayout();
    const auto& lightAccent = Theme::signature.light;

    pelto::controls::paintSegments (g, L.segments, segmentLabels(), segmentFont(), view == View::fx ? 1 : 0,
                                    hot.kind == Hit::segment ? hot.index : -1, Theme::accent, segmentStyle);

    if (focused)
    {
        const auto& s = L.segments;
        g.setColour (lightAccent.withAlpha ((juce::uint8) 0xb2));
        g.drawRoundedRectangle (s.getX() - 2.0f, s.getY() - 2.0f, std::max (0.0f, s.getWidth() + 4.0f),
                                std::max (0.0f, s.getHeight() + 4.0f), 9.0f, 1.5f);
    }

    const auto font = captionFont();
    for (int i = 0; i < (int) L.chips.size(); ++i)
    {
        const auto& chip = L.chips[(size_t) i];
        if (! positive (chip))
            continue;
        const float x = chip.getX(), y = chip.getY(), w = chip.getWidth(), h = chip.getHeight();
        const float midY = y + h / 2.0f;
        const bool on = stageOn (i);
        const bool selected = view == View::fx && selectedStage == i;
        const bool dotHot = hot == Hit { Hit::bypassDot, i };
        const bool nameHot = hot == Hit { Hit::stageName, i };

        if (i > 0)
        {
            juce::Path flow;
            flow.startNewSubPath (x - 10.5f, midY - 3.0f);
            flow.lineTo (x - 7.5f, midY);
            flow.lineTo (x - 10.5f, midY + 3.0f);
            g.setColour (Theme::ink4);
            g.strokePath (flow, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        if (selected)
        {
            pelto::controls::paintRaised (g, chip, { nameHot, false, true }, juce::Colours::white.withAlpha ((juce::uint8) 18));
            // The clip trims the accent line to the chip's rounded corners; it ends with this
            // block, before the dot and caption are drawn.
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path face;
            face.addRoundedRectangle (chip, 7.0f);
            g.reduceClipRegion (face);
            g.setColour (Theme::accent);
            g.fillRect (juce::Rectangle<float> (x, chip.getBottom() - 2.0f, w, 2.0f));
        }
        else if (nameHot)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
            g.fillRoundedRectangle (chip, 7.0f);
        }

        const juce::Point<float> d (x + 10.0f, midY - 3.5f);
        if (on)
        {
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x1a));
            // Discs of 9, 11 and 13 px overlap, so the faint colour builds up towards the dot and
            // fades outwards.
            for (const float grow : { 1.0f, 2.0f, 3.0f })
                g.fillEllipse (d.x - grow, d.y - grow, 7.0f + 2.0f * grow, 7.0f + 2.0f * grow);
            g.setColour (dotHot ? lightAccent : Theme::accent);
            g.fillEllipse (d.x, d.y, 7.0f, 7.0f);
        }
        else
        {
            g.setColour (dotHot ? Theme::ink1 : Theme::ink3);
            // A 1 px line around a 6 px circle measures 7 px across, the same as the lit dot, so
            // toggling does not change the lamp's size.
            g.drawEllipse (d.x + 0.5f, d.y + 0.5f, 6.0f, 6.0f, 1.0f);
        }

        g.setFont (font);
        g.setColour (selected || nameHot ? Theme::ink1 : Theme::ink2);
        g.drawText (names[i], juce::Rectangle<float> (x + 24.0f, y, std::max (0.0f, x + w - (x + 24.0f)), h),
                    juce::Justification::centredLeft, false);
    }

    if (positive (L.hint))
    {
        g.setFont (hintFont());
        g.setColour (Theme::ink3);
        g.drawText (hintText, L.hint, juce::Justification::centredRight, false);
    }
}
} // namespace koband
