/*
 * Lays out and paints a dial with its value row, caption and end texts, and ties them to a
 * typed-entry field and a floating readout. The dial holds the shown value; its attachment links
 * it to the parameter, and its listener call refreshes the value row and the readout. Knobs under
 * one host share the readout, so a knob claims it before showing its value there and leaves it
 * alone while another knob owns it. The dial's mouse events also arrive here, so the handlers
 * check eventComponent to tell them from the knob's own.
 */
#include "ui/look/Knob.h"

#include <cmath>

#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/MouseRules.h"
#include "ui/look/TypedValue.h"

using pelto::lush::ReadoutPill;

Knob::Knob (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramIdToUse, const juce::String& labelText,
            const juce::String& lowEndText, const juce::String& highEndText, juce::Colour hueToUse)
    : label (labelText), lowEnd (lowEndText), highEnd (highEndText), paramId (paramIdToUse), hue (hueToUse),
      param (apvts.getParameter (paramIdToUse))
{
    dial.setColour (juce::Slider::rotarySliderFillColourId, hue);
    addAndMakeVisible (dial);

    // Without a parameter the dial stays unbound: it moves and changes nothing.
    if (param != nullptr)
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, paramId, dial);
        pelto::lush::followParameter (dial, *param);
    }

    dial.setValue (dial.getValue(), juce::dontSendNotification);
    // Listening starts after the binding, so the first value pushed into the dial does not call
    // back while the knob is still being built.
    dial.addListener (this);
    dial.addMouseListener (this, false);

    resized();
    repaint();
}

Knob::~Knob()
{
    dial.removeMouseListener (this);
    dial.removeListener (this);
}

//==============================================================================
Knob::Layout Knob::layoutFor (int W, int H, int e)
{
    Layout l;
    // Rows are handed out from the top and each takes at most what is left in `rest`, so in a low
    // knob the lower rows shrink to nothing. At H = 78 the sum is 3 + 42 + 3 + 15 + 1 + 14, which
    // fits exactly; at H = 100 top becomes 25.
    const int top = std::min (H, std::max (0, H - 78) + 3);
    int rest = H - top;

    const int d = std::min ({ 42, W, rest });
    const int slot = std::min (rest, 42);
    rest -= slot;

    l.dialArea = { (W - d) / 2, top + (slot - d) / 2, d, d };
    l.dialBounds = l.dialArea.expanded (6);

    const int gap = std::min (rest, 3);
    const int valueH = std::min (rest - gap, 15);
    l.valueArea = juce::Rectangle<int> (0, top + slot + gap, W, valueH).toFloat();
    rest -= gap + valueH;

    const int gap2 = std::min (rest, 1);
    l.labelArea = juce::Rectangle<int> (0, top + slot + gap + valueH + gap2, W, std::min (rest - gap2, 14)).toFloat();

    const auto dx = (float) l.dialArea.getX(), dy = (float) l.dialArea.getY();
    // Each end column sits 3 px away from the dial's square. With W = 100, H = 78 and e = 24 the
    // dial spans x 29 to 71, and the ends area starts at x = 2, y = 33 and is 96 px wide, giving
    // columns at 2 to 26 and 74 to 98.
    l.endsArea = { dx - 3.0f - (float) e, dy + (float) d - 12.0f, 2.0f * ((float) e + 3.0f) + (float) d, 12.0f };

    const int ex = juce::roundToInt (l.endsArea.getX()), ey = juce::roundToInt (l.endsArea.getY());
    const int ew = juce::roundToInt (l.endsArea.getWidth());
    // The fields are 14 px high against the 12 px text row, so they start 2 px higher to share its
    // bottom edge.
    l.lowField = { ex, ey - 2, std::max (0, e), 14 };
    l.highField = { ex + ew - e, ey - 2, std::max (0, e), 14 };

    const auto v = l.valueArea.toNearestInt();
    l.editorBounds = { v.getX() - 1, v.getY() - 2, std::max (0, v.getWidth() + 2), std::max (0, v.getHeight() + 4) };
    return l;
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> Knob::endColumns (juce::Rectangle<float> area, int e)
{
    // The low column is served first: with e = 24 in an area 40 px wide it gets 24 and the high
    // column gets 16.
    const float left = std::min ((float) e, area.getWidth());
    const float right = std::min ((float) e, area.getWidth() - left);
    return { area.withWidth (left), area.withLeft (area.getRight() - right) };
}

juce::Font Knob::endsFont()
{
    return Fonts::forRole (pelto::tokens::type::unit).withExtraKerningFactor (0.06f);
}

int Knob::endsWidth() const
{
    if (rangeLow != nullptr || rangeHigh != nullptr)
        return 24;
    if (lowEnd.isEmpty() && highEnd.isEmpty())
        return 0;
    const auto font = endsFont();
    // Both columns take the wider text's width, which keeps the ends symmetrical about the dial.
    return (int) std::ceil (std::max (pelto::controls::textWidth (font, lowEnd), pelto::controls::textWidth (font, highEnd)));
}

juce::Rectangle<int> Knob::valueRepaintArea() const
{
    return valueArea.toNearestInt().expanded (2, 0).getIntersection (getLocalBounds());
}

void Knob::resized()
{
    const int e = endsWidth();
    const auto l = layoutFor (getWidth(), getHeight(), e);
    dialArea = l.dialArea;
    valueArea = l.valueArea;
    labelArea = l.labelArea;
    endsArea = l.endsArea;

    dial.diameter = dialArea.getWidth();
    dial.setBounds (l.dialBounds);

    // The fields and the editor come later than the first layout, so each is placed only if it
    // exists.
    if (rangeLow != nullptr)
        rangeLow->setBounds (l.lowField);
    if (rangeHigh != nullptr)
        rangeHigh->setBounds (l.highField);
    if (editor != nullptr)
        editor->setBounds (l.editorBounds);
}

//==============================================================================
pelto::lush::Geometry Knob::geometry() const
{
    return pelto::lush::Geometry::forSize ((float) dialArea.getWidth());
}

Knob::Look Knob::currentLook() const
{
    Look look;
    look.dim = dial.dimmed || ! isEnabled();
    look.hot = dial.isMouseOverOrDragging() && isEnabled();
    return look;
}

void Knob::paint (juce::Graphics& g)
{
    paintWith (g, currentLook());
}

void Knob::paintWith (juce::Graphics& g, Look look)
{
    namespace role = pelto::tokens::type;
    const auto centre = dialArea.toFloat().getCentre();

    // Painting here puts the rings beneath the dial, which is a child and is drawn afterwards. The
    // tag goes into paintOverChildren to end up on top of it.
    if (! rings.empty())
        pelto::lush::LushDial::paintModRings (g, centre, geometry(), rings, look.dim);

    // The editor lies over the value row, so the readout is left out while it is open.
    if (param != nullptr && editor == nullptr)
    {
        const auto v = (float) dial.getValue();
        pelto::lush::paintReadout (g, valueArea, koband::formatParts (*param, v), pelto::lush::narrowParts (*param, v),
                                   { Fonts::forRole (role::value), Fonts::forRole (role::unit) }, look.dim);
    }

    g.setFont (Fonts::forRole (role::label));
    g.setColour (look.dim ? Theme::ink3 : (look.hot ? Theme::ink1 : Theme::ink2));
    g.drawFittedText (label, labelArea.toNearestInt(), juce::Justification::centred, 1, 0.85f);

    if (lowEnd.isNotEmpty() || highEnd.isNotEmpty())
    {
        const auto [left, right] = endColumns (endsArea, endsWidth());
        g.setFont (endsFont());
        g.setColour (look.hot && ! look.dim ? Theme::ink2 : Theme::ink3);
        g.drawText (lowEnd, left, juce::Justification::centredRight, false);
        g.drawText (highEnd, right, juce::Justification::centredLeft, false);
    }
}

void Knob::paintOverChildren (juce::Graphics& g)
{
    if (rings.size() >= 3)
        pelto::lush::LushDial::paintModTag (g, dialArea.toFloat().getCentre(), geometry(), (int) rings.size(),
                                            currentLook().dim, Fonts::forRole (pelto::tokens::type::value, 11.0f));
}

void Knob::sliderValueChanged (juce::Slider*)
{
    updatePill();
    repaint (valueRepaintArea());
}

//==============================================================================
void Knob::attachRange (juce::AudioProcessorValueTreeState& apvts, const juce::String& lowId, const juce::String& highId)
{
    rangeLow = std::make_unique<RangeField> (apvts, lowId, "Lowest bend the knob reaches - drag or scroll");
    rangeHigh = std::make_unique<RangeField> (apvts, highId, "Highest bend the knob reaches - drag or scroll");

    rangeHigh->onChange = [this] { applyRange(); };
    rangeLow->onChange = rangeHigh->onChange;

    addAndMakeVisible (*rangeLow);
    addAndMakeVisible (*rangeHigh);

    // Emptying the texts makes paint skip them, as the fields now stand in their place.
    lowEnd.clear();
    highEnd.clear();

    // The callbacks report later changes, so the starting limits are applied by hand. The layout
    // follows because the end columns are now 24 px wide and the new fields have no bounds yet.
    applyRange();
    resized();
}

void Knob::applyRange()
{
    if (rangeLow == nullptr || rangeHigh == nullptr)
        return;

    // The two fields may hold their values in either order: 5 and -3 give a travel of -3 to 5.
    const float a = rangeLow->value(), b = rangeHigh->value();
    const double lo = std::min (a, b), hi = std::max (a, b);

    // A range needs an end above its start, so equal fields are widened by one step: 2 and 2 give
    // 2 to 2.01.
    const juce::NormalisableRange<double> range (lo, std::max (lo + 0.01, hi), 0.01, 1.0);
    dial.setNormalisableRange (range);

    // Double-click returns to zero, or to the limit nearest zero when zero is out of reach: 3 for
    // 3 to 7, -3 for -7 to -3.
    const double home = lo > 0.0 ? lo : (hi < 0.0 ? hi : 0.0);
    dial.setDoubleClickReturnValue (true, home);

    // The arc grows from zero when the range spans it: for -2 to 6 that is 0.25 of the travel.
    // Otherwise it grows from the low end.
    dial.arcOrigin = lo < 0.0 && hi > 0.0 ? (float) juce::jlimit (0.0, 1.0, range.convertTo0to1 (0.0)) : 0.0f;
    dial.repaint();
}

//==============================================================================
ReadoutPill* Knob::getPill()
{
    // The weak reference empties itself when the readout is deleted, and then the search below
    // runs again.
    if (auto* existing = dynamic_cast<ReadoutPill*> (pill.get()))
        return existing;

    if (getParentComponent() == nullptr)
        return nullptr;

    juce::Component* host = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (host == nullptr)
        host = getTopLevelComponent();

    // A readout that another knob has already added to this host is reused.
    ReadoutPill* found = nullptr;
    for (auto* child : host->getChildren())
        if ((found = dynamic_cast<ReadoutPill*> (child)) != nullptr)
            break;

    if (found == nullptr)
    {
        found = new ReadoutPill (ReadoutPill::Look::fromRoles()); // deletes itself with its host
        found->attachTo (*host);
    }

    pill = found;
    return found;
}

void Knob::claim (ReadoutPill& readout)
{
    readout.owner = this;
    // The anchor is in this knob's own coordinates, so it has meaning only together with `owner`.
    readout.anchor = dialArea.toFloat();
    readout.accent = hue;
    readout.releasedAt = 0.0;
}

void Knob::updatePill()
{
    // Uses the remembered readout and not getPill, so a mere value change does not create one.
    auto* readout = dynamic_cast<ReadoutPill*> (pill.get());
    if (readout == nullptr)
        return;

    const auto parts = pelto::lush::partsOf (dial);
    const bool fine = dial.fineDrag && dial.isMouseButtonDown();
    // Automation can move a knob while another one owns the readout; this keeps its value out.
    if (readout->owner.get() != this)
        return;
    if (parts.number == readout->parts.number && parts.unit == readout->parts.unit && fine == readout->fine)
        return;

    readout->parts = parts;
    readout->fine = fine;
    // A hidden readout just stores the new text. A visible one is placed again first, since its
    // text has changed.
    if (readout->isVisible())
    {
        readout->place();
        readout->repaint();
    }
}

void Knob::showPillNow()
{
    if (auto* readout = getPill())
    {
        // Claiming comes first, because updatePill ignores a readout that this knob does not own.
        claim (*readout);
        readout->showNow();
        updatePill();
    }
}

bool Knob::isOverDial (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&dial).position;
    if (! dial.getLocalBounds().toFloat().contains (p))
        return false;
    return dial.hitTest ((int) std::floor (p.x), (int) std::floor (p.y));
}

//==============================================================================
void Knob::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent != &dial)
        return;

    if (auto* readout = getPill())
    {
        // Coming back to the dial that still owns the readout continues from its present state.
        // Coming from another knob hides the old readout at once and starts a new hover.
        const bool same = readout->owner.get() == this;
        if (! same && readout->isVisible())
            readout->hideNow();
        claim (*readout);

        if (same && readout->state != 0)
        {
            if (readout->state == 2)
                readout->showNow();
        }
        else
        {
            readout->state = 1;
            readout->hoverStart = readout->now();
            // The clock runs only for a readout that is on screen; otherwise the state goes back
            // to 0.
            if (readout->isOnScreen())
                readout->startClock();
            else
                readout->state = 0;
        }
        updatePill();
    }
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != &dial)
        return;

    // A drag may leave the dial with the button held, and the readout has to stay for it. mouseUp
    // then does the release that is skipped here.
    if (! e.mods.isAnyMouseButtonDown())
        if (auto* readout = dynamic_cast<ReadoutPill*> (pill.get()))
            readout->release (*this);
    repaint();
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != &dial || pelto::controls::isPopupClick (e.mods))
        return;
    showPillNow();
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != &dial)
        return;

    auto* readout = dynamic_cast<ReadoutPill*> (pill.get());
    if (readout == nullptr)
        return;
    if (isOverDial (e))
        updatePill();
    else
        readout->release (*this);
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The dial handles its own scrolling, so only the readout is left to show.
    if (e.eventComponent == &dial)
        showPillNow();
    else if (e.eventComponent == this)
        juce::Component::mouseWheelMove (e, wheel); // outside the dial the wheel scrolls whatever holds the knob
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double-clicks on the dial are left to the dial, which returns to its default.
    if (e.eventComponent != this || param == nullptr || editor != nullptr)
        return;

    // The target is 2 px taller at both edges: a row from 48 to 63 accepts 46 to 65.
    const auto row = valueArea.withTop (valueArea.getY() - 2.0f).withBottom (valueArea.getBottom() + 2.0f);
    if (row.contains (e.position))
        beginTyping();
}

//==============================================================================
void Knob::beginTyping()
{
    if (param == nullptr || editor != nullptr)
        return;

    editor = std::make_unique<juce::TextEditor> (juce::String());
    editor->setFont (Fonts::forRole (pelto::tokens::type::value));
    editor->setJustification (juce::Justification::centred);
    editor->setIndents (2, 0);
    editor->setText (koband::formatValue (*param, (float) dial.getValue()), false);

    editor->onReturnKey = [this] { endTyping (true); };
    editor->onEscapeKey = [this] { endTyping (false); };
    // Clicking elsewhere commits the text just as Return does; only Escape drops it.
    editor->onFocusLost = [this] { endTyping (true); };

    addAndMakeVisible (*editor);
    // The last resized ran before the editor existed, so its bounds are worked out here.
    editor->setBounds (layoutFor (getWidth(), getHeight(), endsWidth()).editorBounds);
    editor->selectAll();
    editor->grabKeyboardFocus();
    repaint();
}

void Knob::endTyping (bool commit)
{
    // Return or Escape can be followed by a loss of focus before the field is gone. `closing`
    // stops that second call, so a value is not set twice and an escaped one is not committed.
    if (editor == nullptr || closing)
        return;
    closing = true;

    if (commit && param != nullptr)
    {
        const auto& range = param->getNormalisableRange();
        const float v = pelto::lush::parseTypedValue (editor->getText(), param->getLabel(), range.start, range.end);
        pelto::controls::setInOneGesture (*param, param->convertTo0to1 (v));
    }

    // The field is deleted on a later message, never inside one of its own callbacks.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Knob> (this)]
    {
        // The knob may have been deleted before this message runs; the safe pointer is then null.
        if (auto* knob = safe.getComponent())
        {
            knob->editor.reset();
            knob->closing = false;
            knob->repaint();
        }
    });
}
