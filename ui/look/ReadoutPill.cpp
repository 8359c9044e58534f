/*
 * Draws value texts, either fitted into a row by paintReadout or in the floating pill that knobs
 * share. The pill moves through state: waiting for the hover delay, shown, then hidden again, with
 * tick advancing the delay and both fades from stored times. Its owner, anchor and parts must be
 * set before showNow, since place reads them to size and position the pill. Opacity and position
 * change together because boundsFor lifts the box as alpha grows.
 */
#include "ui/look/ReadoutPill.h"

#include <cmath>

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"

namespace pelto::lush
{
namespace
{
using pelto::controls::textWidth;

// Lays one text out on a baseline from x; drawn later under a transform.
juce::GlyphArrangement lineAt (const juce::Font& font, const juce::String& text, float x, float baseline)
{
    juce::GlyphArrangement line;
    line.addLineOfText (font, text, x, baseline);
    return line;
}

float baselineFor (const juce::Font& font, float middle)
{
    // Centres the font's full height on middle: with an ascent of 9 and a height of 12, a middle
    // of 28 puts the baseline at 31.
    return middle + font.getAscent() - font.getHeight() / 2.0f;
}
} // namespace

void paintReadout (juce::Graphics& g, juce::Rectangle<float> area, Parts parts, const Parts& narrow,
                   ReadoutFonts fonts, bool dim)
{
    if (parts.number.isEmpty())
        return;

    const float avail = area.getWidth() - 2.0f;
    // Captures fonts by reference, so the later calls measure with the number font as already
    // reduced.
    auto needed = [&fonts] (const Parts& p)
    {
        return textWidth (fonts.value, p.number) + (p.unit.isNotEmpty() ? textWidth (fonts.unit, p.unit) + 2.0f : 0.0f);
    };

    // The first step makes the number smaller: 11 px high. (JUCE's point height of 11 would be larger than
    // the 12 px value font, whose height spans ascent and descent.)
    if (needed (parts) > avail)
        fonts.value = fonts.value.withHeight (std::min (fonts.value.getHeight(), 11.0f));
    if (needed (parts) > avail && narrow.number.isNotEmpty())
        parts = narrow;
    const float width = needed (parts);
    // Squeezes only what is still too wide: 50 px of text in 40 px gives 0.8. The vertical scale
    // stays 1, so the baseline does not move.
    const float scale = width <= avail ? 1.0f : avail / width;

    const float baseline = baselineFor (fonts.value, area.getCentreY());
    const auto transform = juce::AffineTransform::scale (scale, 1.0f)
                               .translated (area.getCentreX() - width * scale / 2.0f, 0.0f);

    g.setColour (dim ? Theme::ink3 : Theme::ink1);
    lineAt (fonts.value, parts.number, 0.0f, baseline).draw (g, transform);
    if (parts.unit.isNotEmpty())
    {
        g.setColour (Theme::ink3);
        lineAt (fonts.unit, parts.unit, textWidth (fonts.value, parts.number) + 2.0f, baseline).draw (g, transform);
    }
}

//==============================================================================
ReadoutPill::Look ReadoutPill::Look::fromRoles()
{
    return { Fonts::forRole (pelto::tokens::type::value), Fonts::forRole (pelto::tokens::type::unit),
             Fonts::forRole (pelto::tokens::type::section) };
}

ReadoutPill::ReadoutPill (const Look& lookToUse)
    : look (lookToUse)
{
    // The pill floats over other controls; taking the mouse would steal their hover and clicks.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

ReadoutPill::~ReadoutPill()
{
    // The clock goes first so that no tick can reach a half-destroyed pill.
    clock.reset();
    if (auto* h = host.getComponent())
        h->removeComponentListener (this);
}

void ReadoutPill::attachTo (juce::Component& newHost)
{
    host = &newHost;
    // Adding a child does not hand over ownership in JUCE. The pill frees itself with delete when
    // the host goes, so it must have been created with new.
    newHost.addChildComponent (this);
    newHost.addComponentListener (this);
}

void ReadoutPill::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    // Clearing host keeps the destructor from calling back into the component that is being
    // destroyed.
    host = nullptr;
    delete this;
}

//==============================================================================
void ReadoutPill::applyAlpha()
{
    setAlpha (alpha);
}

void ReadoutPill::hideNow()
{
    state = 0;
    alpha = 0.0f;
    applyAlpha();
    setVisible (false);
    stopClock();
}

void ReadoutPill::showNow()
{
    state = 2;
    // Zero means not released, which cancels a running hold or fade-out. A pill that is still
    // visible keeps its old fadeStart, so the next tick normally brings it straight back to full
    // opacity.
    releasedAt = 0.0;
    if (isOnScreen())
    {
        if (! isVisible())
        {
            alpha = 0.0f;
            fadeStart = now();
            startClock();
        }
    }
    else
    {
        // Without a window there is no display clock to run a fade, so the pill takes full opacity
        // at once.
        alpha = 1.0f;
    }

    applyAlpha();
    place();
    setVisible (true);
    toFront (false);
    repaint();
}

void ReadoutPill::startClock()
{
    if (clock != nullptr)
    {
        // Withdraws a stop that is still waiting for its message, so the existing clock carries
        // on.
        clockIdle = false;
        return;
    }

    clock = std::make_unique<juce::VBlankAttachment> (this, [this]
    {
        if (clockIdle)
            return;
        const juce::ScopedValueSetter<bool> inside (inClockCallback, true);
        tick (now());
    });
}

void ReadoutPill::stopClock()
{
    if (clock == nullptr)
        return;

    if (! inClockCallback)
    {
        clock.reset();
        clockIdle = false;
        return;
    }

    // Destroying the attachment here would destroy the callback that is running: stop on a later message.
    clockIdle = true;
    // The SafePointer covers a pill deleted before the message arrives; the second look at
    // clockIdle covers a clock that was started again in between.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ReadoutPill> (this)]
    {
        if (auto* pill = safe.getComponent(); pill != nullptr && pill->clockIdle)
        {
            pill->clock.reset();
            pill->clockIdle = false;
        }
    });
}

void ReadoutPill::release (const juce::Component& releasingOwner)
{
    // A late release from a dial that no longer owns the pill must not hide it for the dial that
    // has taken it over.
    if (owner.get() != &releasingOwner || state == 0)
        return;

    if (state == 1)
    {
        state = 0;
        stopClock();
        return;
    }

    if (isOnScreen())
    {
        releasedAt = now();
        startClock();
    }
    else
    {
        hideNow();
    }
}

void ReadoutPill::tick (double now)
{
    // The weak reference turns null when the owning dial is deleted, and the pill then hides
    // instead of pointing at nothing.
    if (owner.get() == nullptr)
    {
        hideNow();
        return;
    }

    if (state == 1)
    {
        if (now - hoverStart >= hoverDelayMs)
            showNow();
        return;
    }

    if (state != 2)
    {
        stopClock();
        return;
    }

    if (releasedAt > 0.0)
    {
        // Negative during the hold. Released at 1000, a tick at 1645 gives t = 45 and an opacity
        // of 0.5, and one at 1690 hides the pill.
        const double t = now - releasedAt - holdMs;
        if (t >= fadeMs)
        {
            hideNow();
            return;
        }
        if (t > 0.0)
        {
            // Taking the smaller value means a fade-out can only darken the pill, never brighten
            // it.
            alpha = std::min (alpha, (float) (1.0 - t / fadeMs));
            applyAlpha();
            place();
            return;
        }
    }

    if (alpha >= 1.0f)
    {
        // A released pill at full opacity still needs the clock to time its hold; only one that is
        // not released can stop it.
        if (releasedAt <= 0.0)
            stopClock();
        return;
    }

    alpha = std::min (1.0f, (float) ((now - fadeStart) / fadeMs));
    applyAlpha();
    place();
}

//==============================================================================
int ReadoutPill::boxWidth() const
{
    float content = textWidth (look.value, parts.number);
    if (parts.unit.isNotEmpty())
        content += 6.0f + textWidth (look.unit, parts.unit);
    if (fine)
        content += 6.0f + textWidth (look.section, "FINE");
    // The 18 is 9 px of padding on each side. These widths and gaps must match the steps in paint:
    // a 20 px number and a 10 px unit give 20 + 6 + 10 + 18 = 54.
    return (int) std::ceil (content + 18.0f);
}

juce::Rectangle<int> ReadoutPill::boundsFor (juce::Rectangle<float> dial, int boxW, float opacity, int parentW, int parentH)
{
    const float w = (float) boxW;
    float x = dial.getCentreX() - w / 2.0f;
    // The box is 24 px high, so at full opacity it ends 6 px above the dial; at opacity 0 it sits
    // 4 px lower.
    float y = dial.getY() - 30.0f + 4.0f * (1.0f - opacity);
    // The outer max wins, so a box too wide for the parent starts at 2 and is narrowed below. A 50
    // px box in a 400 px parent can start at 348 at most.
    x = std::max (2.0f, std::min (x, (float) std::max (0, parentW - 4 - boxW) + 2.0f));
    y = std::max (2.0f, std::min (y, (float) std::max (0, parentH - 28) + 2.0f));
    return { juce::roundToInt (x - 16.0f), juce::roundToInt (y - 16.0f),
             std::min (boxW, parentW - 4) + 32, std::min (24, parentH - 4) + 32 };
}

void ReadoutPill::place()
{
    auto* parent = getParentComponent();
    auto* dialOwner = owner.get();
    if (parent == nullptr || dialOwner == nullptr)
        return;

    // The anchor is in the owner's coordinates but setBounds needs the parent's, however deeply
    // the dial is nested.
    const auto dial = parent->getLocalArea (dialOwner, anchor);
    setBounds (boundsFor (dial, boxWidth(), alpha, parent->getWidth(), parent->getHeight()));
}

void ReadoutPill::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    juce::Path box;
    box.addRoundedRectangle (16.0f, 16.0f, w - 32.0f, 24.0f, 7.0f);
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 128), 14, { 0, 6 }).drawForPath (g, box);

    g.setColour (juce::Colour (0xF21B1E24u));
    g.fillPath (box);
    g.setColour (accent);
    g.strokePath (box, juce::PathStrokeType (1.0f));

    // 28 is the middle of the box: the 16 px margin plus half of its 24 px height.
    const float baseline = baselineFor (look.value, 28.0f);
    float x = 25.0f;
    g.setColour (Theme::ink1);
    lineAt (look.value, parts.number, x, baseline).draw (g);
    x += textWidth (look.value, parts.number);

    if (parts.unit.isNotEmpty())
    {
        x += 6.0f;
        g.setColour (Theme::ink3);
        lineAt (look.unit, parts.unit, x, baseline).draw (g);
        x += textWidth (look.unit, parts.unit);
    }
    if (fine)
    {
        g.setColour (accent);
        lineAt (look.section, "FINE", x + 6.0f, baseline).draw (g);
    }
}
} // namespace pelto::lush
