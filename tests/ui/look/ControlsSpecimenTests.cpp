/*
 * Draws sample controls, real ones bound to one shared parameter tree, onto a single image and
 * writes it out as a PNG. A sheet object owns the tree, the look-and-feel, the controls and the
 * drawing context, and the section functions fill its cards from top to bottom. A section sets
 * parameters, builds a control, forces a state such as hover and paints it at once, so later
 * parameter changes leave the finished pixels alone. The sections run in a fixed order, because
 * some show values that an earlier one set.
 */
#include <gtest/gtest.h>

#include "tests/ui/look/ControlTestSupport.h"
#include "tests/ui/SpecimenSheet.h"
#include "ui/look/CardLamp.h"
#include "ui/look/Crossfader.h"
#include "ui/look/FxChoice.h"
#include "ui/look/FxKnob.h"
#include "ui/look/GuardMode.h"
#include "ui/look/GuardSwitch.h"
#include "ui/look/KobandLookAndFeel.h"
#include "ui/look/Knob.h"
#include "ui/look/PianoButton.h"
#include "ui/look/ShelfChoice.h"
#include "ui/look/StageLamp.h"
#include "ui/look/TriggerPad.h"

// Paints every reusable control in each of its states into build/test/specimen-controls.png, in the look of
// the look specimen, for a person to look at. States that depend on the mouse (hover, press) are painted
// through the controls' own state-taking paint routines.
namespace
{
using namespace controltest;
using specimen::caption;
using specimen::card;
using specimen::text;
namespace role = pelto::tokens::type;

const juce::Colour violet { 0xFFA98BFFu }, orange { 0xFFFF9F43u }, pink { 0xFFFF5FA2u };

// A panel standing in for the editor: the readout of the knobs inside it lives in it.
struct PanelEditor : juce::AudioProcessorEditor
{
    // The base class keeps a reference to the processor and uses it again on destruction, so a
    // panel has to go before the tree that holds the processor.
    explicit PanelEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
};

// Member order matters. Members are destroyed in reverse, so the drawing context goes before the
// image it draws into, the controls before their parent, and the tree they are bound to last.
struct Sheet
{
    // Both sizes follow from the cards: 24 px margin + 1232 px card + 24 px margin = 1280 wide,
    // and the last card ends at 980 + 192 = 1172, plus 24 = 1196 high. A new card at the bottom
    // needs a larger H.
    static constexpr int W = 1280, H = 1196;

    Tree tree;
    KobandLookAndFeel laf;
    juce::Component root; // gives every control the look-and-feel and a parent
    juce::OwnedArray<juce::Component> owned;
    juce::Image image { juce::Image::ARGB, W, H, true };
    juce::Graphics g { image };

    Sheet()
    {
        root.setBounds (0, 0, W, H);
        root.setLookAndFeel (&laf);
    }

    ~Sheet()
    {
        // Controls are deleted while the tree, the look-and-feel and the root still exist. The
        // root then lets go of the look-and-feel, as JUCE asserts when one is destroyed while a
        // component still uses it. A component does not delete its children, so a knob inside a
        // panel is deleted once, through this array.
        owned.clear();
        root.setLookAndFeel (nullptr);
    }

    // Passes the arguments on to C's constructor and hands the new control to `owned`, so the
    // reference holds until the sheet is destroyed. Bounds are set after parenting, so that
    // resized() already finds the sheet's look-and-feel. Nothing is painted here; the caller does
    // that once the state is set.
    template <class C, class... Args>
    C& make (juce::Rectangle<int> bounds, Args&&... args)
    {
        auto* c = new C (std::forward<Args> (args)...);
        owned.add (c);
        root.addAndMakeVisible (c);
        c->setBounds (bounds);
        return *c;
    }

    // Paints a component as it paints itself, at its place on the sheet.
    void draw (juce::Component& c)
    {
        // setOrigin adds to the current origin, so without the saved state the next control would
        // be shifted by this one's position. The position is relative to the parent, which equals
        // the sheet position only for direct children of the root at (0, 0).
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (c.getBounds().getPosition());
        c.paintEntireComponent (g, false);
    }

    // Runs a paint routine in a component's coordinates, clipped to its bounds unless told otherwise.
    template <class Fn>
    void within (juce::Component& c, Fn&& fn, bool clip = true)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (c.getBounds().getPosition());
        // Callers turn clipping off where a control may paint past its own edges, as knob() and
        // fxKnob() do.
        if (clip)
            g.reduceClipRegion (c.getLocalBounds());
        fn();
    }

    // Fills in the dial's look by hand instead of letting the slider paint itself, so that hover
    // and dimming can be forced without a mouse. The position is the value as a 0 to 1 proportion
    // of the travel, which takes in any skew of the slider's range.
    void dial (pelto::lush::DialSlider& d, juce::Rectangle<float> square, bool dim, bool hover)
    {
        KobandLookAndFeel::DialLook look;
        look.square = square;
        look.position = (float) d.valueToProportionOfLength (d.getValue());
        look.origin = d.arcOrigin;
        look.dimmed = dim;
        look.hover = hover;
        look.fill = d.findColour (juce::Slider::rotarySliderFillColourId);
        laf.paintDial (g, look);
    }

    // A knob in a forced look: its own painting, its dial, then its children.
    void knob (Knob& k, Knob::Look look, bool hotField = false)
    {
        // The steps follow the order in which JUCE paints a component: itself, its children, then
        // paintOverChildren on top. Another order would let the dial or the fields cover what
        // belongs above them.
        within (k, [&]
        {
            k.paintWith (g, look);
            dial (k.dial, k.dialArea.toFloat(), look.dim, look.hot);
            // Either field may be null, so both are checked. Only the upper one is ever painted
            // hot, which is enough to show the state.
            for (auto* field : { k.rangeLow.get(), k.rangeHigh.get() })
                if (field != nullptr)
                {
                    // Child positions are relative to the knob, and this origin adds to the one
                    // within() has set. The state is restored after each field so that the second
                    // does not start from the first one's corner.
                    juce::Graphics::ScopedSaveState s (g);
                    g.setOrigin (field->getPosition());
                    field->paintField (g, hotField && field == k.rangeHigh.get());
                }
            // The text editor of a typed entry exists only while typing is open. It has no forced
            // look, so it paints itself.
            if (k.editor != nullptr)
            {
                juce::Graphics::ScopedSaveState s (g);
                g.setOrigin (k.editor->getPosition());
                k.editor->paintEntireComponent (g, false);
            }
            k.paintOverChildren (g);
        }, false);
    }

    void fxKnob (koband::FxKnob& k, bool hot)
    {
        within (k, [&]
        {
            // The dial is a 42 px square centred across the cell, 3 px from its top: in a cell 62
            // px wide it starts at 31 - 21 = 10. A stage that is off dims it.
            k.paintWith (g, hot);
            dial (k.dial, { (float) k.getWidth() / 2.0f - 21.0f, 3.0f, 42.0f, 42.0f }, k.off, hot);
        }, false);
    }

    void label (juce::Component& c, const juce::String& s, int below = 6)
    {
        // Works on parent-relative bounds, so it suits direct children of the root only; captions
        // under the panels use sheet coordinates instead.
        caption (g, s, (float) c.getBounds().getCentreX(), (float) (c.getBottom() + below));
    }
};

void knobs (Sheet& s)
{
    const juce::Rectangle<float> area (24, 70, 1232, 170);
    card (s.g, area, "Knobs");
    const int y = 104;
    int x = 44;
    // Hands out cells from left to right and moves x past each one with an 18 px gap: widths of 96
    // give 44, 158, 272 and so on. The order of the calls is therefore the order on the sheet.
    auto next = [&x] (int w) { const int at = x; x += w + 18; return juce::Rectangle<int> (at, y, w, 90); };

    // Values are in the parameter's own units; Tree::set converts them to the 0 to 1 range. The
    // tone, decay and tune values are also what later sections show, so changing them here alters
    // more than this card.
    s.tree.set ("tone", 62.0f);
    s.tree.set ("decay", 240.0f);
    s.tree.set ("tune", 7.5f);
    s.tree.set ("output", -6.0f);
    s.tree.set ("smpDecay", 1234.0f);
    s.tree.set ("noiseRing", -35.0f);

    auto& rest = s.make<Knob> (next (96), s.tree.apvts, "tone", "Tone", juce::String(), juce::String(), Theme::accent);
    s.knob (rest, {});
    s.label (rest, "rest");
    auto& hot = s.make<Knob> (next (96), s.tree.apvts, "decay", "Decay", juce::String(), juce::String(), Theme::accent);
    // The second flag is the hot one, the first the dimmed one.
    s.knob (hot, { false, true });
    s.label (hot, "hover / drag");
    auto& bipolar = s.make<Knob> (next (96), s.tree.apvts, "tune", "Tune", juce::String(), juce::String(), violet);
    s.knob (bipolar, {});
    s.label (bipolar, "bipolar");
    auto& ring = s.make<Knob> (next (96), s.tree.apvts, "noiseRing", "Ring", juce::String(), juce::String(), violet);
    s.knob (ring, {});
    s.label (ring, "bipolar below 0");
    auto& dim = s.make<Knob> (next (96), s.tree.apvts, "output", "Output", juce::String(), juce::String(), Theme::outHue);
    // Dimming is set on the dial and the look is then asked of the knob, so this sample and the
    // disabled one show what the knob derives from its own state rather than a forced look.
    dim.dial.dimmed = true;
    s.knob (dim, dim.currentLook());
    s.label (dim, "dimmed");
    auto& disabled = s.make<Knob> (next (96), s.tree.apvts, "output", "Output", juce::String(), juce::String(), Theme::outHue);
    disabled.setEnabled (false);
    s.knob (disabled, disabled.currentLook());
    s.label (disabled, "disabled");
    auto& ends = s.make<Knob> (next (132), s.tree.apvts, "metallicSpread", "Spread", "METAL", "NOISE", Theme::accent);
    s.knob (ends, {});
    s.label (ends, "end texts");
    auto& endsHot = s.make<Knob> (next (132), s.tree.apvts, "metallicSpread", "Spread", "METAL", "NOISE", Theme::accent);
    s.knob (endsHot, { false, true });
    s.label (endsHot, "end texts, hover");
    auto& narrow = s.make<Knob> (next (46), s.tree.apvts, "smpDecay", "Decay", juce::String(), juce::String(), Theme::layerB);
    s.knob (narrow, {});
    s.label (narrow, "46 px");
    // No parameter has this id, so the sample shows a knob with nothing behind it. Tree::param
    // dereferences what it finds, so do not call Tree::set with such an id.
    auto& inert = s.make<Knob> (next (96), s.tree.apvts, "noSuchId", "Unbound", juce::String(), juce::String(), Theme::accent);
    s.knob (inert, {});
    s.label (inert, "unknown id");
}

void readoutAndEntry (Sheet& s)
{
    const juce::Rectangle<float> area (24, 252, 1232, 196);
    card (s.g, area, "Floating readout, typed entry and range fields");

    // The background goes straight onto the sheet, because paintPanel() paints only the panel's
    // children and never the panel itself.
    auto panelAt = [&s] (juce::Rectangle<int> bounds)
    {
        auto& panel = s.make<PanelEditor> (bounds, s.tree.processor);
        s.g.setColour (Theme::canvasLift);
        s.g.fillRoundedRectangle (bounds.toFloat(), 8.0f);
        return &panel;
    };
    // Does the work of make(), but with the panel as parent, so the bounds are relative to it: a
    // knob at (25, 44) in the panel at (44, 284) lands at (69, 328) on the sheet.
    auto knobIn = [&s] (juce::Component& panel, juce::Rectangle<int> b, const juce::String& id, const juce::String& name, juce::Colour hue)
    {
        auto* k = new Knob (s.tree.apvts, id, name, juce::String(), juce::String(), hue);
        s.owned.add (k);
        panel.addAndMakeVisible (k);
        k->setBounds (b);
        return k;
    };
    // Calls the handlers directly, as no window is there to dispatch events. The position is in
    // the dial's coordinates, and both handlers get the dial's event. No mouse-up follows, so the
    // knob stays pressed while it is painted.
    auto press = [] (Knob& k, juce::ModifierKeys mods)
    {
        auto e = mouse (k.dial, { 27.0f, 27.0f }, mods);
        k.dial.mouseDown (e);
        k.mouseDown (e);
    };
    auto paintPanel = [&s] (juce::Component& panel)
    {
        juce::Graphics::ScopedSaveState saved (s.g);
        s.g.setOrigin (panel.getPosition());
        s.g.reduceClipRegion (panel.getLocalBounds());
        // Children come back to front, so one lying above the knob is painted over it. The loop
        // does not ask whether a child is visible, and passing false keeps the child's own alpha,
        // which the half-faded sample depends on.
        for (auto* child : panel.getChildren())
        {
            juce::Graphics::ScopedSaveState c (s.g);
            s.g.setOrigin (child->getPosition());
            child->paintEntireComponent (s.g, false);
        }
    };

    // Shown above its dial.
    auto* shown = panelAt ({ 44, 284, 150, 140 });
    auto* a = knobIn (*shown, { 25, 44, 100, 90 }, "toneFilter", "Tone Filter", Theme::accent);
    press (*a, left);
    paintPanel (*shown);
    caption (s.g, "shown", 119.0f, 428.0f);

    // Rising in, half transparent.
    auto* rising = panelAt ({ 206, 284, 150, 140 });
    auto* b = knobIn (*rising, { 25, 44, 100, 90 }, "smpLevel", "Level", Theme::layerB);
    press (*b, left);
    if (auto* pill = b->getPill())
    {
        // The pill keeps its own fade level beside the component's alpha, so both are set. place()
        // comes last: the windowed test expects a pill at 0.5 to sit 2 px lower than a full one,
        // so its position has to be worked out from the new level.
        pill->alpha = 0.5f;
        pill->setAlpha (0.5f);
        pill->place();
    }
    paintPanel (*rising);
    caption (s.g, "fading in", 281.0f, 428.0f);

    // At the top edge of the editor with the FINE mark: pushed down over the dial.
    auto* top = panelAt ({ 368, 284, 150, 140 });
    // At y = 8 instead of 44 the knob leaves no room for the pill above its dial.
    auto* c = knobIn (*top, { 25, 8, 100, 90 }, "tune", "Tune", violet);
    press (*c, left);
    if (auto* pill = c->getPill())
    {
        // The mark makes the box wider, so the pill has to be placed again after the flag changes.
        pill->fine = true;
        pill->place();
    }
    paintPanel (*top);
    caption (s.g, "FINE, at the top edge", 443.0f, 428.0f);

    // Typed entry open on the value row, its text selected.
    auto& typing = s.make<Knob> (juce::Rectangle<int> (560, 310, 100, 90), s.tree.apvts, "decay", "Decay",
                                 juce::String(), juce::String(), Theme::accent);
    // Opens the text editor, which knob() then finds and paints as the knob's child.
    typing.beginTyping();
    s.knob (typing, {});
    caption (s.g, "typed entry", 610.0f, 428.0f);

    // The pitch-bend knob with its range fields.
    s.tree.set ("pitchBendLo", -7.0f);
    s.tree.set ("pitchBendHi", 12.0f);
    s.tree.set ("pitchBend", 4.0f);
    auto& bend = s.make<Knob> (juce::Rectangle<int> (700, 310, 110, 90), s.tree.apvts, "pitchBend", "Bend",
                               juce::String(), juce::String(), Theme::accent);
    bend.attachRange (s.tree.apvts, "pitchBendLo", "pitchBendHi");
    s.knob (bend, {});
    caption (s.g, "range fields", 755.0f, 428.0f);
    auto& bendHot = s.make<Knob> (juce::Rectangle<int> (840, 310, 110, 90), s.tree.apvts, "pitchBend", "Bend",
                                  juce::String(), juce::String(), Theme::accent);
    bendHot.attachRange (s.tree.apvts, "pitchBendLo", "pitchBendHi");
    // The last argument lights the upper range field; the look before it lights the knob itself.
    s.knob (bendHot, { false, true }, true);
    caption (s.g, "range field, hover", 895.0f, 428.0f);

    // The three texts of a range field.
    int x = 990;
    // A negative, a zero and a positive value. All three fields share one parameter, so each has
    // to be painted before the next pass changes it.
    for (float v : { -7.0f, 0.0f, 7.0f })
    {
        s.tree.set ("pitchBendHi", v);
        auto& field = s.make<RangeField> (juce::Rectangle<int> (x, 345, 24, 14), s.tree.apvts, "pitchBendHi", "");
        s.within (field, [&] { field.paintField (s.g, false); });
        x += 40;
    }
    caption (s.g, "field texts", 1054.0f, 428.0f);
}

void cardControls (Sheet& s)
{
    const juce::Rectangle<float> area (24, 460, 1232, 196);
    card (s.g, area, "Card and header controls");
    const int y = 494;

    // Lamps: off, off hovered, on.
    int x = 44;
    // The first row spells out the tuple type and the others take it from there. The 18 px lamp
    // starts 21 px into its slot, so its middle is at x + 30, where the caption is centred.
    for (auto [on, hover, name] : { std::tuple<bool, bool, const char*> { false, false, "off" }, { false, true, "off, hover" }, { true, false, "on" } })
    {
        s.tree.set ("fxSpaceOn", on ? 1.0f : 0.0f);
        auto& lamp = s.make<CardLamp> (juce::Rectangle<int> (x + 21, y + 10, 18, 18), s.tree.apvts, "fxSpaceOn", "SPACE");
        lamp.hover = hover;
        s.draw (lamp);
        caption (s.g, name, (float) x + 30.0f, (float) y + 36.0f);
        x += 66;
    }

    // Piano toggle.
    x = 250;
    for (auto [on, hover, name] : { std::tuple<bool, bool, const char*> { false, false, "off" }, { false, true, "off, hover" },
                                    { true, false, "on" }, { true, true, "on, hover" } })
    {
        // The four buttons share this parameter, so it is set again on each pass, before the
        // button is built and drawn.
        s.tree.set ("keyTrack", on ? 1.0f : 0.0f);
        auto& piano = s.make<PianoButton> (juce::Rectangle<int> (x, y + 6, 104, 28), s.tree.apvts, "keyTrack");
        piano.hover = hover;
        s.draw (piano);
        s.label (piano, name);
        x += 118;
    }

    // Shelf choices, guard modes and guard switches in the compact card geometry.
    const int y2 = y + 66;
    x = 44;
    auto cell = [&x, y2] (int w) { const int at = x; x += w + 14; return juce::Rectangle<int> (at, y2, w, 62); };
    // A choice parameter's real value is its index, so 1 picks the second item.
    s.tree.set ("noiseType", 1.0f);
    auto& choice = s.make<ShelfChoice> (cell (100), s.tree.apvts, "noiseType", "Noise");
    s.draw (choice);
    s.label (choice, "rest", 4);
    auto& choiceHot = s.make<ShelfChoice> (cell (100), s.tree.apvts, "noiseType", "Noise");
    choiceHot.hover = true;
    s.draw (choiceHot);
    s.label (choiceHot, "hover", 4);
    s.tree.set ("fxSweepMode", 4.0f);
    auto& code = s.make<ShelfChoice> (cell (100), s.tree.apvts, "fxSweepMode", "Filter");
    s.draw (code);
    s.label (code, "code face", 4);
    // "tone" is a continuous parameter, so the sample shows the control when its parameter is no
    // choice.
    auto& unbound = s.make<ShelfChoice> (cell (100), s.tree.apvts, "tone", "Unbound");
    s.draw (unbound);
    s.label (unbound, "not a choice", 4);

    x += 10;
    s.tree.set ("outClipMode", 0.0f);
    auto& mode = s.make<GuardMode> (cell (80), s.tree.apvts, "outClipMode", "Guard", Theme::outHue);
    s.draw (mode);
    s.label (mode, "Clip", 4);
    auto& modeHot = s.make<GuardMode> (cell (80), s.tree.apvts, "outClipMode", "Guard", Theme::outHue);
    // Segments count from 0, so this hovers the second one while the parameter, at 0, still
    // selects the first.
    modeHot.hoverSegment = 1;
    s.draw (modeHot);
    s.label (modeHot, "Limit hovered", 4);
    s.tree.set ("metalBank", 1.0f);
    auto& bank = s.make<GuardMode> (cell (80), s.tree.apvts, "metalBank", "Bank", Theme::accent);
    s.draw (bank);
    s.label (bank, "bank: Pair", 4);

    x += 10;
    for (auto [on, hover, pressed, name] : { std::tuple<bool, bool, bool, const char*> { true, false, false, "on" },
                                             { false, false, false, "off" },
                                             { false, true, false, "off, hover" },
                                             { true, true, true, "pressed" } })
    {
        s.tree.set ("outClipOn", on ? 1.0f : 0.0f);
        auto& guard = s.make<GuardSwitch> (cell (92), s.tree.apvts, "outClipOn", "Guard", Theme::outHue);
        guard.hover = hover;
        guard.pressed = pressed;
        s.draw (guard);
        s.label (guard, name, 4);
    }
}

void fxCells (Sheet& s)
{
    const juce::Rectangle<float> area (24, 668, 1232, 300);
    card (s.g, area, "FX cells");

    s.tree.set ("fxHeatOn", 1.0f);
    s.tree.set ("fxHeatMode", 4.0f);
    s.tree.set ("fxHeatDrive", 38.0f);
    s.tree.set ("fxRelayDivision", 5.0f);
    s.tree.set ("fxMotionFeedback", -40.0f);

    // One row as the stage runs, one with the stage switched off.
    for (int row = 0; row < 2; ++row)
    {
        // Whether the stage is off is a flag on each control, not a parameter. Both rows thus show
        // the same values, and the second has lamps that are lit in a stage that is off.
        const bool off = row == 1;
        const int y = 702 + row * 130;
        int x = 44;
        auto place = [&x, y] (int w) { const int at = x; x += w + 12; return juce::Rectangle<int> (at, y, w, 78); };
        text (s.g, role::section, off ? "stage off" : "stage on", 1120, (float) y + 17, 120, 14);

        for (auto [state, name] : { std::pair<juce::Button::ButtonState, const char*> { juce::Button::buttonNormal, "on" },
                                    { juce::Button::buttonOver, "hover" }, { juce::Button::buttonDown, "pressed" } })
        {
            // make() wants the bounds before the control exists, but here the width comes from the
            // built control's preferredWidth(), with 62 px as the least. So these cells are
            // created, owned and parented by hand.
            auto* lamp = new koband::StageLamp (s.tree.apvts, "fxHeatOn", "Heat", orange);
            s.owned.add (lamp);
            s.root.addAndMakeVisible (lamp);
            lamp->setBounds (place (std::max (62, lamp->preferredWidth())));
            // offChanged() follows the flag so that the lamp can act on it before it is drawn. The
            // button state is forced last, just before painting.
            lamp->off = off;
            lamp->offChanged();
            lamp->button.setState (state);
            s.draw (*lamp);
            s.label (*lamp, name, 4);
        }
        s.tree.set ("fxGritOn", 0.0f);
        auto* grit = new koband::StageLamp (s.tree.apvts, "fxGritOn", "Grit", pink);
        s.owned.add (grit);
        s.root.addAndMakeVisible (grit);
        grit->setBounds (place (std::max (62, grit->preferredWidth())));
        grit->off = off;
        s.draw (*grit);
        s.label (*grit, "toggled off", 4);

        x += 12;
        for (auto [id, name, hot] : { std::tuple<const char*, const char*, bool> { "fxHeatDrive", "Drive", false },
                                      { "fxHeatDrive", "Drive", true },
                                      { "fxMotionFeedback", "Feedback", false },
                                      { "fxRelayTime", "Time", false } })
        {
            auto* k = new koband::FxKnob (s.tree.apvts, id, name, orange);
            s.owned.add (k);
            s.root.addAndMakeVisible (k);
            k->setBounds (place (std::max (62, k->preferredWidth())));
            k->off = off;
            k->offChanged();
            s.fxKnob (*k, hot);
            // The id is a plain char pointer; wrapping it in a juce::String compares the text
            // rather than the address.
            s.label (*k, hot ? "hover" : juce::String (juce::String (id) == "fxMotionFeedback" ? "bipolar" : "rest"), 4);
        }

        x += 12;
        for (auto [id, name, hover, down] : { std::tuple<const char*, const char*, bool, bool> { "fxHeatMode", "Mode", false, false },
                                              { "fxHeatMode", "Mode", true, false },
                                              { "fxHeatMode", "Mode", true, true },
                                              { "fxRelayDivision", "Division", false, false } })
        {
            auto* c = new koband::FxChoice (s.tree.apvts, id, name);
            s.owned.add (c);
            s.root.addAndMakeVisible (c);
            c->setBounds (place (std::max (62, c->preferredWidth())));
            c->off = off;
            s.within (*c, [&] { c->paintWith (s.g, hover, down); });
            // Pressed is tested first, because the pressed sample has its hover flag set too.
            s.label (*c, down ? "pressed" : (hover ? "hover" : "rest"), 4);
        }
    }
}

void padsAndFader (Sheet& s)
{
    const juce::Rectangle<float> area (24, 980, 1232, 192);
    card (s.g, area, "Trigger pads and crossfader");

    int x = 60;
    const int y = 1020;
    for (auto [accent, layer] : { std::pair<juce::Colour, const char*> { Theme::accent, "A" }, { Theme::layerB, "B" } })
    {
        for (auto [flash, state, name] : { std::tuple<float, juce::Button::ButtonState, const char*> { 0.0f, juce::Button::buttonNormal, "rest" },
                                           { 0.0f, juce::Button::buttonOver, "hover" },
                                           { 0.0f, juce::Button::buttonDown, "pressed" },
                                           { 0.5f, juce::Button::buttonNormal, "flash 0.5" },
                                           { 1.0f, juce::Button::buttonNormal, "flash 1" } })
        {
            auto& pad = s.make<TriggerPad> (juce::Rectangle<int> (x, y, 30, 30), juce::String ("Play Layer ") + layer, accent);
            // The flash level is set by hand and painted at once, so the pad is caught at exactly
            // this level.
            pad.flash = flash;
            pad.setState (state);
            s.draw (pad);
            caption (s.g, juce::String (layer) + " " + name, (float) x + 15.0f, (float) y + 38.0f);
            x += 86;
        }
        // Five pads at 86 px take x from 60 to 490, and the extra 20 px set the second layer
        // apart, starting at 510.
        x += 20;
    }

    const int fy = 1110;
    x = 60;
    for (auto [value, hot, name] : { std::tuple<double, bool, const char*> { 0.0, false, "0" }, { 50.0, false, "50" },
                                     { 100.0, false, "100" }, { 72.0, true, "72, hover" } })
    {
        auto& fader = s.make<Crossfader> (juce::Rectangle<int> (x, fy, 240, 24));
        // The range comes before the value, because a slider limits a new value to the range it
        // has at that moment. The bounds are already set by make(), which getPositionOfValue()
        // needs to turn the value into a pixel position.
        fader.setRange (0.0, 100.0, 0.1);
        fader.setValue (value, juce::dontSendNotification);
        s.within (fader, [&] { fader.paintAt (s.g, (float) fader.getPositionOfValue (value), hot); });
        s.label (fader, name, 8);
        x += 290;
    }
}
} // namespace

// Makes no checks of its own on how the controls look. The backdrop is painted first, as it would
// cover the cards otherwise, and knobs() must precede readoutAndEntry(), which shows the decay of
// 240 and the tune of 7.5 set there. The image is written once the last card is done.
TEST (ControlsSpecimen, WritesTheSpecimenSheet)
{
    Sheet sheet;
    specimen::backdrop (sheet.g, Sheet::W, Sheet::H,
                        "Controls specimen: knobs, floating readout, typed entry, range fields, card and header controls, "
                        "FX cells, trigger pads and crossfader");
    knobs (sheet);
    readoutAndEntry (sheet);
    cardControls (sheet);
    fxCells (sheet);
    padsAndFader (sheet);
    specimen::write (sheet.image, "specimen-controls.png");
}
