#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/look/ValueText.h"

// The floating readout: while the user hovers over, presses or scrolls a knob's dial, a small dark pill floats
// just above the dial with the value and its unit, and a FINE mark during a fine drag. One pill per editor,
// shared by every knob; it ignores the mouse. It shows 300 ms after the mouse enters a dial (at once on a press
// or a wheel step), fades in over 90 ms while rising 4 px, stays 600 ms after the mouse leaves or the button
// is released, then fades out over 90 ms. The fades run on a display-synchronised clock that exists only
// while something moves.
namespace pelto::lush
{
// The fonts of a value row: the number and its unit.
struct ReadoutFonts
{
    juce::Font value;
    juce::Font unit;
};

// Draws a value with its unit, 2 px apart, centred in a row. A line too wide for the row first drops the
// number to 11 px, then takes the narrow form, then is squeezed horizontally. Nothing without a number.
void paintReadout (juce::Graphics& g, juce::Rectangle<float> area, Parts parts, const Parts& narrow,
                   ReadoutFonts fonts, bool dim);

class ReadoutPill : public juce::Component,
                    private juce::ComponentListener
{
public:
    struct Look
    {
        juce::Font value;   // the number
        juce::Font unit;    // the unit
        juce::Font section; // the FINE mark

        // The fonts of the value, unit and section roles at their own sizes.
        static Look fromRoles();
    };

    static constexpr double hoverDelayMs = 300.0;
    static constexpr double fadeMs = 90.0;
    static constexpr double holdMs = 600.0;

    explicit ReadoutPill (const Look& look);
    ~ReadoutPill() override;

    Look look;
    Parts parts;
    bool fine = false;
    juce::Colour accent { 0xFFA98BFFu };
    juce::WeakReference<juce::Component> owner;
    juce::Rectangle<float> anchor;  // the owner's dial square, in the owner's coordinates
    int state = 0;                  // 0 hidden, 1 waiting for the hover delay, 2 shown
    float alpha = 0.0f;
    double hoverStart = 0.0, releasedAt = 0.0, fadeStart = 0.0; // times read from `now`
    std::unique_ptr<juce::VBlankAttachment> clock;

    // Where every time the pill keeps comes from, in milliseconds: the real high-resolution counter, or a
    // time that a test sets so that each step of the timing is seen at a known moment.
    std::function<double()> now = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Makes the pill a hidden child of `host` that deletes itself when the host is deleted.
    void attachTo (juce::Component& host);

    // Shows the pill now: fades it in when it is on screen and not yet visible.
    void showNow();

    // Starts the display clock unless it runs.
    void startClock();

    // The owner lets go: a pill that never showed goes back to hidden, a shown one holds, then fades out.
    void release (const juce::Component& releasingOwner);

    // Hides the pill at once and stops its clock.
    void hideNow();

    // Places the pill above the owner's dial, by its texts and its current opacity.
    void place();

    // One step of the clock at time `now` (milliseconds): the hover delay, the fade-in, the hold and the
    // fade-out.
    void tick (double now);

    // The pill is on screen when it has a window.
    bool isOnScreen() const { return getPeer() != nullptr; }

    // The width of the box that holds the texts (number, unit, FINE) with its padding, in whole pixels.
    int boxWidth() const;

    // The component's bounds for a box `boxW` wide above `dial` (in the parent's coordinates) at an opacity,
    // kept 2 px inside a parent of size `parentW` x `parentH`. The box sits 16 px inside the bounds, leaving
    // room for its shadow.
    static juce::Rectangle<int> boundsFor (juce::Rectangle<float> dial, int boxW, float opacity, int parentW, int parentH);

    void paint (juce::Graphics& g) override;

private:
    void componentBeingDeleted (juce::Component& component) override;
    void applyAlpha();
    void stopClock();

    juce::Component::SafePointer<juce::Component> host;
    bool inClockCallback = false;
    bool clockIdle = false; // a stop asked from inside the clock's callback, carried out on a later message

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadoutPill)
};
} // namespace pelto::lush
