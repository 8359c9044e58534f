#include <gtest/gtest.h>

#include "tests/ui/look/ControlTestSupport.h"
#include "ui/look/Knob.h"
#include "ui/look/TypedValue.h"

using namespace controltest;

namespace
{
const juce::String minus = juce::String::fromUTF8 ("\xE2\x88\x92");

struct TypingFixture
{
    Tree tree;
    juce::Component host;
    std::unique_ptr<Knob> knob;

    explicit TypingFixture (const juce::String& id)
    {
        host.setBounds (0, 0, 300, 200);
        knob = std::make_unique<Knob> (tree.apvts, id, "Label", juce::String(), juce::String(), Theme::accent);
        knob->setBounds (0, 0, 100, 90);
        host.addAndMakeVisible (*knob);
    }

    void doubleClickAt (juce::Point<float> p, juce::Component* on = nullptr)
    {
        auto& target = on != nullptr ? *on : static_cast<juce::Component&> (*knob);
        knob->mouseDoubleClick (mouse (target, p, left, 2));
    }

    // Types a text into the open field and commits or discards it; the field closes on a later message.
    void type (const juce::String& text, bool commit)
    {
        ASSERT_NE (knob->editor, nullptr);
        knob->editor->setText (text, false);
        if (commit)
            knob->editor->onReturnKey();
        else
            knob->editor->onEscapeKey();
    }

    // Waits for the field to close (on a later message).
    void settle() { ASSERT_TRUE (waitFor ([this] { return knob->editor == nullptr; })) << "the field never closed"; }
};
} // namespace

TEST (TypedEntry, ParsesWhatTheKnobsShow)
{
    struct Case
    {
        juce::String text, label;
        float lo, hi, expected;
    };
    const Case cases[] = {
        // Kilohertz on a parameter labelled exactly "Hz".
        { "2.5k", "Hz", 100, 8000, 2500 },
        { "2.5 kHz", "Hz", 100, 8000, 2500 },
        { "2.5KHZ", "Hz", 100, 8000, 2500 },
        { "440", "Hz", 100, 8000, 440 },
        { "440 Hz", "Hz", 100, 8000, 440 },
        { "2.5 khz", "hz", 0, 8000, 2.5f },
        // Seconds into milliseconds on a parameter labelled exactly "ms".
        { "1.2s", "ms", 5, 2000, 1200 },
        { "1.2 s", "ms", 5, 2000, 1200 },
        { "120 ms", "ms", 5, 2000, 120 },
        { "120", "ms", 5, 2000, 120 },
        { "350ms", "s", 0, 1000, 350 },
        // Signs: the minus sign and the hyphen read alike; a plus is allowed.
        { minus + "12", "dB", -24, 12, -12 },
        { "-12", "dB", -24, 12, -12 },
        { "+7.5 st", "st", -12, 12, 7.5f },
        // Only digits, signs and the point count.
        { "1,5", "", 0, 100, 15 },
        { "1e3", "", 0, 100, 13 },
        // No digits read 0, then clamp.
        { "", "dB", -24, 12, 0 },
        { "loud", "%", 10, 100, 10 },
        { minus + "inf", "dB", -48, 12, 0 },
        // Out of range: the nearer end.
        { "9000", "Hz", 100, 8000, 8000 },
        { "-3", "%", 0, 100, 0 },
        { "99999999999999999999999999999999999999999999", "%", 0, 100, 100 },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (pelto::lush::parseTypedValue (c.text, c.label, c.lo, c.hi), c.expected)
            << "'" << c.text << "' label '" << c.label << "'";
}

TEST (TypedEntry, DoubleClickOnTheValueOpensAPrefilledField)
{
    TypingFixture t ("output");
    t.tree.set ("output", -6.0f);

    // Not on the dial, not beside the value row, not without a parameter.
    t.doubleClickAt ({ 27.0f, 27.0f }, &t.knob->dial);
    EXPECT_EQ (t.knob->editor, nullptr);
    t.doubleClickAt ({ 50.0f, 57.9f });
    EXPECT_EQ (t.knob->editor, nullptr);
    t.doubleClickAt ({ 50.0f, 77.0f });
    EXPECT_EQ (t.knob->editor, nullptr);

    // The value row grown by 2 px above and below.
    t.doubleClickAt ({ 50.0f, 58.0f });
    ASSERT_NE (t.knob->editor, nullptr);
    auto& field = *t.knob->editor;
    EXPECT_TRUE (field.getName().isEmpty());
    EXPECT_EQ (field.getText(), koband::formatValue (t.tree.param ("output"), -6.0f));
    EXPECT_EQ (field.getBounds(), (juce::Rectangle<int> (-1, 58, 102, 19)));
    EXPECT_EQ (field.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, field.getTotalNumChars()));
    EXPECT_TRUE (field.isVisible());

    // A second double-click while open does nothing; the layout keeps the field over the value row.
    auto* first = t.knob->editor.get();
    t.doubleClickAt ({ 50.0f, 65.0f });
    EXPECT_EQ (t.knob->editor.get(), first);
    t.knob->setSize (120, 90);
    EXPECT_EQ (field.getBounds(), (juce::Rectangle<int> (-1, 58, 122, 19)));

    TypingFixture inert ("noSuchParameter");
    inert.doubleClickAt ({ 50.0f, 65.0f });
    EXPECT_EQ (inert.knob->editor, nullptr);
}

TEST (TypedEntry, ReturnCommitsOnceEscapeDiscards)
{
    TypingFixture t ("smpDecay");
    GestureCounter gestures (t.tree.processor);

    // Return without editing sets the rounded value that was shown.
    t.tree.set ("smpDecay", 1234.0f);
    t.knob->beginTyping();
    EXPECT_EQ (t.knob->editor->getText(), "1.23 s");
    t.knob->editor->onReturnKey();
    EXPECT_TRUE (t.knob->closing);
    EXPECT_NEAR (t.tree.real ("smpDecay"), 1230.0f, 0.05f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // The focus loss that follows, or a second callback, does nothing while closing.
    t.knob->editor->onFocusLost();
    t.knob->endTyping (true);
    EXPECT_EQ (gestures.begun, 1);
    ASSERT_NE (t.knob->editor, nullptr); // closed on a later message
    t.settle();
    EXPECT_EQ (t.knob->editor, nullptr);
    EXPECT_FALSE (t.knob->closing);

    // A typed value, even one equal to the current value, is one gesture.
    t.knob->beginTyping();
    t.type ("0.5s", true);
    t.settle();
    EXPECT_NEAR (t.tree.real ("smpDecay"), 500.0f, 0.05f);
    t.knob->beginTyping();
    t.type ("500", true);
    t.settle();
    EXPECT_EQ (gestures.begun, 3);
    EXPECT_EQ (gestures.ended, 3);

    // Escape leaves the parameter alone.
    t.knob->beginTyping();
    t.type ("20", false);
    t.settle();
    EXPECT_NEAR (t.tree.real ("smpDecay"), 500.0f, 0.05f);
    EXPECT_EQ (gestures.begun, 3);
    EXPECT_EQ (t.knob->editor, nullptr);

    // The value row is not painted while the field is open.
    t.knob->beginTyping();
    EXPECT_NE (t.knob->editor, nullptr);
    t.type ("2.5k", true); // no "k" rule on a millisecond parameter
    t.settle();
    EXPECT_NEAR (t.tree.real ("smpDecay"), 5.0f, 0.05f);

    // On a frequency parameter "k" means kilohertz.
    TypingFixture hz ("fxSculptMidHz");
    hz.knob->beginTyping();
    hz.type ("2.5 kHz", true);
    hz.settle();
    EXPECT_NEAR (hz.tree.real ("fxSculptMidHz"), 2500.0f, 0.5f);
}

TEST (TypedEntry, KnobDeletedWhileTheCloseIsPending)
{
    auto t = std::make_unique<TypingFixture> ("tone");
    t->knob->beginTyping();
    t->type ("12", true);
    EXPECT_NEAR (t->tree.real ("tone"), 12.0f, 0.05f);
    t->knob.reset();
    ASSERT_TRUE (deliverPosted()); // the pending close finds no knob
    SUCCEED();
}
