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
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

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
    Window window;
    ASSERT_TRUE (window.ready);
    Knob knob (tree.apvts, "tone", "Tone", {}, {}, Theme::accent);
    Knob other (tree.apvts, "decay", "Decay", {}, {}, Theme::layerB);
    knob.setBounds (40, 120, 100, 90);
    other.setBounds (200, 120, 100, 90);
    window.content.addAndMakeVisible (knob);
    window.content.addAndMakeVisible (other);
    const juce::Point<float> dial { 90.0f, 156.0f }, otherDial { 250.0f, 156.0f }, away { 10.0f, 300.0f };

    // Hover: nothing for 300 ms, then a 90 ms fade in; the clock goes once the pill is still. (What can be
    // seen at a moment depends on how long the machine took to get there: each check is made only when the
    // time it needs has not yet passed.)
    window.move (away);
    const double entered = nowMs();
    window.move (dial);
    auto* pill = pillIn (window.content);
    ASSERT_NE (pill, nullptr);
    if (nowMs() - entered < ReadoutPill::hoverDelayMs)
    {
        EXPECT_EQ (pill->state, 1);
        EXPECT_NE (pill->clock, nullptr);
        EXPECT_FALSE (pill->isVisible());
    }
    ASSERT_TRUE (waitFor ([pill] { return pill->isVisible(); }, windowed::patienceMs)) << "the pill never showed";
    EXPECT_GE (nowMs() - entered, ReadoutPill::hoverDelayMs);
    if (nowMs() - entered < ReadoutPill::hoverDelayMs + ReadoutPill::fadeMs)
        EXPECT_LT (pill->alpha, 1.0f) << "fading in";
    ASSERT_TRUE (waitFor ([pill] { return pill->alpha >= 1.0f && pill->clock == nullptr; }, windowed::patienceMs))
        << "the fade never ended";
    EXPECT_EQ (pill->getAlpha(), 1.0f);
    EXPECT_EQ (pill->getBottom() - 16, 135 - 6); // the box's bottom 6 px above the dial
    EXPECT_EQ (pill->parts.number, koband::formatParts (tree.param ("tone"), tree.real ("tone")).number);

    // Leaving: held for 600 ms, then faded out over 90 ms; then the clock stops.
    window.move (away);
    ASSERT_GT (pill->releasedAt, 0.0) << "leaving did not start the hold";
    const double left = pill->releasedAt;
    bool shownThroughTheHold = true;
    while (pill->isVisible() && nowMs() - left < windowed::patienceMs)
    {
        const double before = nowMs() - left;
        const bool visible = pill->isVisible();
        if (before < ReadoutPill::holdMs - 20.0 && (! visible || pill->alpha < 1.0f))
            shownThroughTheHold = false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    EXPECT_TRUE (shownThroughTheHold);
    EXPECT_FALSE (pill->isVisible());
    EXPECT_GE (nowMs() - left, ReadoutPill::holdMs + ReadoutPill::fadeMs);
    EXPECT_TRUE (waitFor ([pill] { return pill->clock == nullptr; }, windowed::patienceMs)) << "the clock never stopped";

    // Leaving before 300 ms: it never shows, however long one waits.
    const double hovered = nowMs();
    window.move (dial);
    window.move (away);
    if (nowMs() - hovered < ReadoutPill::hoverDelayMs)
    {
        EXPECT_EQ (pill->state, 0);
        const double left = nowMs();
        waitFor ([left] { return nowMs() - left > 400.0; }, windowed::patienceMs);
        EXPECT_FALSE (pill->isVisible());
    }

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

    // Press, drag out and release outside: held, then gone; pressing again during the hold brings it back.
    window.press (otherDial);
    window.send (away, left);
    window.release (away);
    EXPECT_GT (pill->releasedAt, 0.0);
    waitFor ([pill] { return nowMs() - pill->releasedAt > 100.0; }, windowed::patienceMs);
    if (nowMs() - pill->releasedAt < ReadoutPill::holdMs)
        EXPECT_TRUE (pill->isVisible()) << "held";
    window.move (otherDial);
    window.press (otherDial);
    EXPECT_EQ (pill->releasedAt, 0.0);
    EXPECT_TRUE (waitFor ([pill] { return pill->alpha >= 1.0f; }, windowed::patienceMs)) << "the pill never came back";
    window.release (otherDial);
}

TEST (ReadoutWindowed, OwnerDeletedWhileTheClockRuns)
{
    Tree tree;
    Window window;
    ASSERT_TRUE (window.ready);
    auto knob = std::make_unique<Knob> (tree.apvts, "tone", "Tone", juce::String(), juce::String(), Theme::accent);
    knob->setBounds (40, 0, 100, 90);
    window.content.addAndMakeVisible (*knob);

    // At the top edge the pill is pushed down to 2 px from the top and covers part of the dial.
    window.press ({ 90.0f, 36.0f });
    auto* pill = pillIn (window.content);
    ASSERT_NE (pill, nullptr);
    ASSERT_TRUE (waitFor ([pill] { return pill->alpha >= 1.0f; }, windowed::patienceMs)) << "the pill never showed";
    EXPECT_EQ (pill->getY(), 2 - 16);
    window.release ({ 90.0f, 36.0f });
    window.move ({ 300.0f, 300.0f });
    ASSERT_NE (pill->clock, nullptr);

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
