// Behaviour that needs a real window: keyboard focus and key dispatch through the window, and the start of a
// system file drag.
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"
#include "tests/ui/WindowedSupport.h"
#include "ui/look/PixelProbe.h"
#include "ui/look/Theme.h"
#include "ui/views/DragOut.h"
#include "ui/views/FxBar.h"
#include "ui/views/PresetBrowser.h"
#include "ui/views/ViewEvents.h"

using windowed::waitFor;

namespace
{
// Sends a move without buttons, a press and a release, 1 ms apart, through the window's peer. The
// window itself then decides which component is hit and who gets the focus, which a direct call to
// mouseDown would bypass. The point is in the peer's coordinates.
void clickThrough (juce::ComponentPeer& peer, juce::Point<int> p)
{
    const auto at = p.toFloat();
    const auto t = juce::Time::currentTimeMillis();
    for (const auto& [mods, dt] : { std::pair { juce::ModifierKeys(), 0 }, { juce::ModifierKeys::leftButtonModifier, 1 },
                                    { juce::ModifierKeys(), 2 } })
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, t + dt);
}
} // namespace

TEST (ViewsWindowed, FxBarTakesTheFocusFromTheKeyboardNotFromAClickAndShowsItsRing)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    koband::FxBar bar ({ "Heat", "Space" }, { "fxHeatOn", "fxSpaceOn" }, processor.apvts);
    bar.setBounds (100, 100, 600, 40);
    windowed::Shown window (bar, juce::ComponentPeer::windowHasTitleBar);
    // Without a ready window the focus checks below would mean nothing, so the test stops here.
    ASSERT_TRUE (window.ready);

    // A click on the switch changes the view but leaves the focus alone.
    const auto seg = bar.computeLayout().segments;
    // 8 px inside the right end of the switch, so the click lands on its right-hand side, the one
    // for the effects view.
    const juce::Point<float> fx (seg.getRight() - 8.0f, seg.getCentreY());
    clickThrough (*bar.getPeer(), fx.roundToInt());
    ASSERT_TRUE (waitFor ([&] { return bar.view == koband::FxBar::View::fx; })) << "the click never switched the view";
    EXPECT_FALSE (bar.hasKeyboardFocus (false));

    // Reached by the keyboard, it takes the focus; the left arrow then switches back through the window.
    bar.grabKeyboardFocus();
    ASSERT_TRUE (bar.hasKeyboardFocus (false)) << "the focused window's bar did not take the focus";
    // Given to the peer rather than to the bar, so the key arrives only if the window routes it to
    // the focused component.
    EXPECT_TRUE (bar.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (bar.view, koband::FxBar::View::sound);

    // The ring: light accent pixels just outside the switch, only while focused.
    auto ringPixels = [&bar, seg]
    {
        // Takes a new picture on each call, so the same lambda serves with and without the focus.
        const auto snapshot = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
        // Growing the switch by 3 px and keeping a height of 2 leaves a strip above it: with its
        // top at y = 10 the strip is rows 7 and 8, clear of the switch's own pixels.
        const auto ring = seg.toNearestInt().expanded (3).withHeight (2);
        return lookprobe::count (snapshot, ring, [] (juce::Colour c)
                                 { return lookprobe::channelDistance (c, Theme::signature.light) < 90; });
    };
    EXPECT_GT (ringPixels(), 20);
    bar.giveAwayKeyboardFocus();
    ASSERT_FALSE (bar.hasKeyboardFocus (false));
    EXPECT_EQ (ringPixels(), 0);
}

TEST (ViewsWindowed, BrowserSeesNavigationKeysBeforeTheSearchFieldAndLetsTypingThrough)
{
    PresetBrowser browser;
    std::vector<int> picks;
    int closes = 0;
    browser.onPick = [&picks] (int index) { picks.push_back (index); };
    browser.onClose = [&closes] { ++closes; };
    browser.setBounds (50, 50, 1000, 700);
    browser.items = { { "Core Hat", "Closed Hats", 0, true }, { "Glass Shaker", "Mixed", 1, true },
                      { "Tape Ride", "Library Kits", 2, false } };
    browser.categories = { "All", "Favourites", "Closed Hats", "Mixed", "Library Kits" };
    // The lists are filled by hand, so the visible rows and the category counts must be worked out
    // from them before the window shows.
    browser.refilter (false);
    browser.recountCategories();
    windowed::Shown window (browser, juce::ComponentPeer::windowHasTitleBar);
    ASSERT_TRUE (window.ready);

    browser.search.grabKeyboardFocus();
    ASSERT_TRUE (browser.search.hasKeyboardFocus (false)) << "the focused window's search field did not take the focus";
    auto* peer = browser.getPeer();

    // Typing reaches the field and filters the rows.
    for (const auto c : juce::String ("sha"))
        peer->handleKeyPress (juce::KeyPress (c, {}, c));
    // Each key press carried its character as text as well as its code, and that text is what a
    // text field inserts.
    EXPECT_EQ (browser.search.getText(), "sha");
    // Just "Glass Shaker" contains "sha", in whatever case. The wait allows for rows that are
    // filtered some time after the key press.
    ASSERT_TRUE (waitFor ([&] { return browser.visible.size() == 1; })) << browser.visible.size() << " rows after typing \"sha\"";

    // Down picks the row and never reaches the field; Escape asks to close.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
    // The pick reports the item's own index, not its row: the filtered list has one row, row 0,
    // and it holds item 1.
    EXPECT_EQ (picks, std::vector<int> { 1 });
    EXPECT_EQ (browser.search.getText(), "sha");
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
}

TEST (ViewsWindowed, AfterAClickOnARowOrTheScrollBarUpAndDownStillAuditionRows)
{
    PresetBrowser browser;
    std::vector<int> picks;
    browser.onPick = [&picks] (int index) { picks.push_back (index); };
    browser.setBounds (50, 50, 1220, 740);
    // 40 rows of 30 px make 1200 px, more than the 740 px browser can show, so the list is able to
    // scroll.
    for (int i = 0; i < 40; ++i)
        browser.items.push_back ({ "Preset " + juce::String (i), "Closed Hats", i, true });
    browser.categories = { "All", "Favourites", "Closed Hats" };
    browser.refilter (false);
    browser.recountCategories();
    windowed::Shown window (browser, juce::ComponentPeer::windowHasTitleBar);
    ASSERT_TRUE (window.ready);
    browser.search.grabKeyboardFocus();
    ASSERT_TRUE (browser.search.hasKeyboardFocus (false)) << "the focused window's search field did not take the focus";
    auto* peer = browser.getPeer();

    // A click, and whatever it posted delivered.
    auto click = [&] (juce::Point<int> p)
    {
        clickThrough (*peer, p);
        ASSERT_TRUE (windowed::deliverPosted());
    };
    const auto list = browser.viewport.getBounds();

    // A click on the fourth row picks it; Down picks the fifth instead of scrolling the list.
    click ({ list.getX() + 200, list.getY() + 3 * 30 + 15 });
    ASSERT_EQ (picks, std::vector<int> { 3 });
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (picks.back(), 4);
    // An unmoved list shows that the key went to the browser and was not taken by the viewport as
    // a scroll.
    EXPECT_EQ (browser.viewport.getViewPositionY(), 0);

    // So after a click on the scroll bar's track, and typing still searches.
    click ({ list.getRight() - 4, list.getBottom() - 20 });
    EXPECT_GT (browser.viewport.getViewPositionY(), 0) << "the track's click pages down";
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
    // Down goes on from the last picked row, 4, wherever the list has been scrolled to.
    EXPECT_EQ (picks.back(), 5);
    // The focus is back in, or never left, the search field, which is why the 9 typed next ends up
    // there.
    EXPECT_TRUE (browser.search.hasKeyboardFocus (false));
    peer->handleKeyPress (juce::KeyPress ('9', {}, '9'));
    EXPECT_EQ (browser.search.getText(), "9");
}

TEST (ViewsWindowed, DragOutStartsASystemDragOfTheEncodedFileFromItsWindow)
{
    testsupport::ScopedTestHome home;
    const auto file = home.folder.getChildFile ("Plinq - Open Hat.wav");
    ASSERT_TRUE (file.create().wasOk());

    DragOut drag;
    drag.setBounds (200, 200, 104, 28);
    windowed::Shown window (drag);
    ASSERT_TRUE (window.ready);

    int renders = 0;
    // Stands in for the real render and hands back the empty file made above; the count shows how
    // often the drag asks for it.
    drag.renderHit = [&]
    {
        ++renders;
        return file;
    };

    // The real system drag, through the window, with what it was given recorded.
    const auto real = koband::externalDrag::starter();
    juce::StringArray sent;
    bool started = false;
    // Records the URLs, then passes the call on unchanged. It holds references to this test's
    // locals, so it must not stay installed after they are gone.
    koband::externalDrag::starter() = [&] (const juce::StringArray& urls, bool canMove, juce::Component* source)
    {
        sent = urls;
        started = real (urls, canMove, source);
        return started;
    };

    const juce::Point<float> press (20.0f, 14.0f);
    drag.mouseDown (viewtest::mouseAt (drag, press));
    // 20 px to the right of the press, far enough to count as a drag and not a click.
    drag.mouseDrag (viewtest::mouseAt (drag, { 40.0f, 14.0f }, press));
    // Put back before the checks, so a failing one cannot leave the recorder installed for later
    // tests.
    koband::externalDrag::starter() = real;

    EXPECT_EQ (renders, 1);
    // The system drag is given the file as a URL, in a list of exactly one entry.
    EXPECT_EQ (sent, juce::StringArray (koband::externalDrag::fileUrl (file)));
    EXPECT_TRUE (started);
    drag.mouseUp (viewtest::mouseAt (drag, { 40.0f, 14.0f }, press));
}
