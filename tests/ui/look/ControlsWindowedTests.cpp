#include <gtest/gtest.h>

#include "tests/ui/WindowedSupport.h"
#include "tests/ui/look/ControlTestSupport.h"
#include "ui/look/FxChoice.h"
#include "ui/look/Knob.h"
#include "ui/look/ShelfChoice.h"

// What needs a real window: the readout's display clock, keyboard focus and popup menus. The mouse is driven
// through the window's peer, so JUCE's own dispatch (enter, exit, hover and button state) runs as it does for
// a user.
using namespace controltest;
using pelto::lush::ReadoutPill;

namespace
{
// The readout's time, set by the test. The display clock still steps the pill, as it does for a user, but each
// step reads this time, so every check sees the pill at a known moment however slowly the machine runs.
// Declared before the window, so that it outlives every step the window's last messages may run.
struct PillTime
{
    double ms = 1000.0;
    int reads = 0;

    void drive (ReadoutPill& pill)
    {
        pill.now = [this]
        {
            ++reads;
            return ms;
        };
    }

    // Sets the time and waits until the pill's clock has stepped at it.
    ::testing::AssertionResult stepTo (ReadoutPill& pill, double t)
    {
        ms = t;
        if (pill.clock == nullptr)
            return ::testing::AssertionFailure() << "the pill's clock is not running at " << t;
        const int before = reads;
        if (waitFor ([this, before] { return reads > before; }, windowed::patienceMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the pill's clock never stepped at " << t;
    }
};

// A window focused by the window system (see windowed::showFocused); a test begins with ASSERT_TRUE (window.ready).
struct Window
{
    juce::Component content;
    ::testing::AssertionResult ready = ::testing::AssertionFailure();

    explicit Window (int w = 420, int h = 320)
    {
        parkThePointer();
        content.setBounds (60, 60, w, h);
        ready = windowed::showFocused (content, 0);
    }

    ~Window()
    {
        content.removeFromDesktop();
        parkThePointer();
    }

    // The display's own pointer stays far from the window, so only the events sent here reach it. (A slider
    // that hid the cursor during a drag moves the real pointer back when it is released.)
    static void parkThePointer()
    {
        const juce::Point<int> corner { 1590, 990 };
        juce::Desktop::setMousePosition (corner);
        EXPECT_TRUE (windowed::waitFor ([corner] { return juce::Desktop::getMousePosition() == corner; }))
            << "the pointer never moved to the corner";
    }

    // A mouse event through the window, then whatever it posted delivered.
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        auto* peer = content.getPeer();
        ASSERT_NE (peer, nullptr);
        // JUCE takes the keyboard modifiers of a mouse event from its global state, as the keyboard set them.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        ASSERT_TRUE (windowed::deliverPosted());
    }

    void move (juce::Point<float> p) { send (p, none); }
    void press (juce::Point<float> p, juce::ModifierKeys mods = left) { send (p, mods); }
    void release (juce::Point<float> p) { send (p, none); }
};

ReadoutPill* pillIn (juce::Component& host)
{
    for (auto* c : host.getChildren())
        if (auto* p = dynamic_cast<ReadoutPill*> (c))
            return p;
    return nullptr;
}
} // namespace

TEST (ReadoutWindowed, HoverDelayFadeHoldAndRelease)
{
    Tree tree;
    PillTime time;
    Window window;
    ASSERT_TRUE (window.ready);
    Knob knob (tree.apvts, "tone", "Tone", {}, {}, Theme::accent);
    Knob other (tree.apvts, "decay", "Decay", {}, {}, Theme::layerB);
    knob.setBounds (40, 120, 100, 90);
    other.setBounds (200, 120, 100, 90);
    window.content.addAndMakeVisible (knob);
    window.content.addAndMakeVisible (other);
    auto* pill = knob.getPill();
    ASSERT_NE (pill, nullptr);
    ASSERT_EQ (other.getPill(), pill);
    time.drive (*pill);
    const juce::Point<float> dial { 90.0f, 156.0f }, otherDial { 250.0f, 156.0f }, away { 10.0f, 300.0f };
    constexpr double hold = ReadoutPill::holdMs, fade = ReadoutPill::fadeMs;

    // Hover: nothing for 300 ms, then a 90 ms fade in, rising 4 px; the clock goes once the pill is still.
    window.move (away);
    window.move (dial);
    EXPECT_EQ (pill->state, 1);
    EXPECT_EQ (pill->hoverStart, 1000.0);
    EXPECT_NE (pill->clock, nullptr);
    ASSERT_TRUE (time.stepTo (*pill, 1000.0 + ReadoutPill::hoverDelayMs - 1.0));
    EXPECT_EQ (pill->state, 1);
    EXPECT_FALSE (pill->isVisible());
    ASSERT_TRUE (time.stepTo (*pill, 1000.0 + ReadoutPill::hoverDelayMs));
    EXPECT_EQ (pill->state, 2);
    EXPECT_TRUE (pill->isVisible());
    EXPECT_EQ (pill->getAlpha(), 0.0f);
    ASSERT_TRUE (time.stepTo (*pill, 1300.0 + fade / 2.0));
    EXPECT_FLOAT_EQ (pill->alpha, 0.5f) << "fading in";
    const int halfY = pill->getY();
    ASSERT_TRUE (time.stepTo (*pill, 1300.0 + fade));
    EXPECT_EQ (pill->getAlpha(), 1.0f);
    EXPECT_EQ (pill->getY(), halfY - 2);
    EXPECT_EQ (pill->getBottom() - 16, 135 - 6); // the box's bottom 6 px above the dial
    EXPECT_EQ (pill->parts.number, koband::formatParts (tree.param ("tone"), tree.real ("tone")).number);
    EXPECT_TRUE (waitFor ([pill] { return pill->clock == nullptr; }, windowed::patienceMs)) << "the clock ran on";
    EXPECT_TRUE (pill->isVisible());

    // Leaving: held for 600 ms, then faded out over 90 ms; then the clock stops.
    time.ms = 2000.0;
    window.move (away);
    EXPECT_EQ (pill->releasedAt, 2000.0) << "leaving did not start the hold";
    ASSERT_TRUE (time.stepTo (*pill, 2000.0 + hold));
    EXPECT_TRUE (pill->isVisible()) << "held";
    EXPECT_EQ (pill->getAlpha(), 1.0f) << "held";
    ASSERT_TRUE (time.stepTo (*pill, 2000.0 + hold + fade / 2.0));
    EXPECT_TRUE (pill->isVisible()) << "fading out";
    EXPECT_FLOAT_EQ (pill->alpha, 0.5f) << "fading out";
    ASSERT_TRUE (time.stepTo (*pill, 2000.0 + hold + fade));
    EXPECT_FALSE (pill->isVisible());
    EXPECT_EQ (pill->state, 0);
    EXPECT_TRUE (waitFor ([pill] { return pill->clock == nullptr; }, windowed::patienceMs)) << "the clock never stopped";

    // Leaving before 300 ms: it never shows, as nothing is left to show it.
    time.ms = 3000.0;
    window.move (dial);
    EXPECT_EQ (pill->state, 1);
    ASSERT_TRUE (time.stepTo (*pill, 3000.0 + ReadoutPill::hoverDelayMs - 1.0));
    window.move (away);
    EXPECT_EQ (pill->state, 0);
    EXPECT_EQ (pill->clock, nullptr);
    time.ms = 4000.0;
    ASSERT_TRUE (windowed::deliverPosted());
    EXPECT_FALSE (pill->isVisible());

    // A press shows it at once; Ctrl marks it FINE until the button is released over the dial.
    window.move (dial);
    const int plainWidth = pill->boxWidth();
    window.press (dial, ctrlLeft);
    EXPECT_EQ (pill->state, 2);
    EXPECT_TRUE (pill->isVisible());
    EXPECT_TRUE (pill->fine);
    EXPECT_GT (pill->boxWidth(), plainWidth);
    window.release (dial);
    EXPECT_FALSE (pill->fine);
    EXPECT_EQ (pill->boxWidth(), plainWidth);
    EXPECT_EQ (pill->releasedAt, 0.0);

    // Another knob's hover hides a shown pill at once and starts its own delay.
    window.move (otherDial);
    EXPECT_FALSE (pill->isVisible());
    EXPECT_EQ (pill->owner.get(), &other);
    EXPECT_EQ (pill->state, 1);
    EXPECT_EQ (pill->accent, Theme::layerB);

    // Press, drag out and release outside: held, then gone; pressing again during the hold keeps it, past the
    // time it would have faded.
    time.ms = 6000.0;
    window.press (otherDial);
    window.send (away, left);
    window.release (away);
    EXPECT_EQ (pill->releasedAt, 6000.0);
    ASSERT_TRUE (time.stepTo (*pill, 6000.0 + hold - 1.0));
    EXPECT_TRUE (pill->isVisible()) << "held";
    window.move (otherDial);
    window.press (otherDial);
    EXPECT_EQ (pill->releasedAt, 0.0);
    time.ms = 6000.0 + hold + fade + 100.0;
    EXPECT_TRUE (waitFor ([pill] { return pill->clock == nullptr; }, windowed::patienceMs)) << "the clock ran on";
    EXPECT_TRUE (pill->isVisible());
    EXPECT_EQ (pill->getAlpha(), 1.0f);
    window.release (otherDial);
}

TEST (ReadoutWindowed, OwnerDeletedWhileTheClockRuns)
{
    Tree tree;
    PillTime time;
    Window window;
    ASSERT_TRUE (window.ready);
    auto knob = std::make_unique<Knob> (tree.apvts, "tone", "Tone", juce::String(), juce::String(), Theme::accent);
    knob->setBounds (40, 0, 100, 90);
    window.content.addAndMakeVisible (*knob);
    auto* pill = knob->getPill();
    ASSERT_NE (pill, nullptr);
    time.drive (*pill);

    // At the top edge the pill is pushed down to 2 px from the top and covers part of the dial.
    window.press ({ 90.0f, 36.0f });
    ASSERT_TRUE (pill->isVisible());
    ASSERT_TRUE (time.stepTo (*pill, 1000.0 + ReadoutPill::fadeMs));
    EXPECT_EQ (pill->getAlpha(), 1.0f);
    EXPECT_EQ (pill->getY(), 2 - 16);
    window.release ({ 90.0f, 36.0f });
    window.move ({ 300.0f, 300.0f });
    ASSERT_NE (pill->clock, nullptr); // holding, at a time that stands still

    knob.reset();
    EXPECT_TRUE (waitFor ([pill] { return ! pill->isVisible() && pill->clock == nullptr; }, windowed::patienceMs))
        << "the pill outlived its knob";
    EXPECT_EQ (pill->state, 0);
}

TEST (TypedEntryWindowed, FocusLossCommitsEscapeDiscards)
{
    Tree tree;
    Window window;
    ASSERT_TRUE (window.ready);
    Knob knob (tree.apvts, "smpDecay", "Decay", {}, {}, Theme::layerB);
    juce::TextEditor elsewhere;
    knob.setBounds (20, 20, 100, 90);
    elsewhere.setBounds (200, 20, 100, 24);
    window.content.addAndMakeVisible (knob);
    window.content.addAndMakeVisible (elsewhere);
    GestureCounter gestures (tree.processor);

    // A real double-click on the value row opens the field with the keyboard focus.
    const juce::Point<float> valueRow { 70.0f, 87.0f };
    window.press (valueRow);
    window.release (valueRow);
    window.press (valueRow);
    window.release (valueRow);
    ASSERT_NE (knob.editor, nullptr);
    ASSERT_TRUE (waitFor ([&knob] { return knob.editor->hasKeyboardFocus (true); }, windowed::patienceMs))
        << "the field never took the focus";

    // Clicking elsewhere commits.
    knob.editor->setText ("0.8 s", false);
    elsewhere.grabKeyboardFocus();
    EXPECT_TRUE (waitFor ([&knob] { return knob.editor == nullptr; }, windowed::patienceMs)) << "the field stayed open";
    EXPECT_NEAR (tree.real ("smpDecay"), 800.0f, 0.05f);
    EXPECT_EQ (gestures.begun, 1);

    // Escape, typed for real, discards; the focus loss that follows does nothing.
    knob.beginTyping();
    ASSERT_TRUE (waitFor ([&knob] { return knob.editor->hasKeyboardFocus (true); }, windowed::patienceMs))
        << "the field never took the focus";
    knob.editor->setText ("20", false);
    knob.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitFor ([&knob] { return knob.editor == nullptr; }, windowed::patienceMs)) << "the field stayed open";
    EXPECT_NEAR (tree.real ("smpDecay"), 800.0f, 0.05f);
    EXPECT_EQ (gestures.begun, 1);

    // Return commits once.
    knob.beginTyping();
    knob.editor->setText ("95", false);
    knob.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitFor ([&knob] { return knob.editor == nullptr; }, windowed::patienceMs)) << "the field stayed open";
    EXPECT_NEAR (tree.real ("smpDecay"), 95.0f, 0.05f);
    EXPECT_EQ (gestures.begun, 2);
}

TEST (ChoiceMenuWindowed, PicksDismissesAndOutlivesItsControl)
{
    Tree tree;
    Window window;
    ASSERT_TRUE (window.ready);
    auto choice = std::make_unique<ShelfChoice> (tree.apvts, "noiseType", "Noise");
    choice->setBounds (20, 20, 100, 56);
    window.content.addAndMakeVisible (*choice);
    GestureCounter gestures (tree.processor);

    auto menuWindow = [&window]() -> juce::Component*
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != &window.content && c->isVisible())
                return c;
        return nullptr;
    };

    // A press outside the field, or a right-click, opens nothing.
    window.press ({ 70.0f, 70.0f });
    window.release ({ 70.0f, 70.0f });
    window.press ({ 70.0f, 44.0f }, right);
    window.release ({ 70.0f, 44.0f });
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // Pick the third item with the keyboard: index 2.
    window.press ({ 70.0f, 44.0f });
    window.release ({ 70.0f, 44.0f });
    ASSERT_TRUE (waitFor ([&] { return menuWindow() != nullptr; }, windowed::patienceMs)) << "no menu opened";
    for (int i = 0; i < 3; ++i)
        menuWindow()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitFor ([&] { return choice->param->getIndex() == 2; }, windowed::patienceMs)) << "the third item was never chosen";
    EXPECT_EQ (gestures.begun, 1);

    // Dismissed: nothing changes.
    window.press ({ 70.0f, 44.0f });
    window.release ({ 70.0f, 44.0f });
    ASSERT_TRUE (waitFor ([&] { return menuWindow() != nullptr; }, windowed::patienceMs)) << "no menu opened";
    menuWindow()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitFor ([&] { return menuWindow() == nullptr; }, windowed::patienceMs)) << "the menu stayed open";
    EXPECT_EQ (choice->param->getIndex(), 2);
    EXPECT_EQ (gestures.begun, 1);

    // The control deleted while its menu is open: a later choice changes nothing.
    window.press ({ 70.0f, 44.0f });
    window.release ({ 70.0f, 44.0f });
    ASSERT_TRUE (waitFor ([&] { return menuWindow() != nullptr; }, windowed::patienceMs)) << "no menu opened";
    choice.reset();
    if (auto* menu = menuWindow())
    {
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitFor ([&] { return menuWindow() == nullptr; }, windowed::patienceMs)) << "the menu stayed open";
    ASSERT_TRUE (windowed::deliverPosted());
    EXPECT_EQ (tree.apvts.getParameter ("noiseType")->getValue(), tree.param ("noiseType").convertTo0to1 (2.0f));
    EXPECT_EQ (gestures.begun, 1);

    // The FX choice cell opens the same menu from anywhere on the cell.
    koband::FxChoice cell (tree.apvts, "fxSpaceType", "Type");
    cell.setBounds (200, 20, 80, 78);
    window.content.addAndMakeVisible (cell);
    window.press ({ 240.0f, 90.0f });
    window.release ({ 240.0f, 90.0f });
    ASSERT_TRUE (waitFor ([&] { return menuWindow() != nullptr; }, windowed::patienceMs)) << "no menu opened";
    menuWindow()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitFor ([&] { return gestures.begun == 2; }, windowed::patienceMs)) << "the cell's menu made no change";
    EXPECT_EQ (cell.param->getIndex(), 0);
}
