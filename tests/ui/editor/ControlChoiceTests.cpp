/*
 * Checks which kind of control controlKindFor picks for a shelf cell, given the kind of card, the
 * bound parameter and whether the cell is the first on its card. The first test runs the real
 * shelf table against a real processor's parameters and sorts the cells by the answer. The second
 * feeds hand-made parameters and null pointers, so the rules are pinned apart from the table's
 * content.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"
#include "ui/editor/ControlChoice.h"
#include "ui/editor/ShelfTable.h"

using namespace koband::editor;

TEST (ControlChoice, EveryCellOfTheTableGetsItsControl)
{
    // Declared before the processor, so it is destroyed after it and the test home lasts for the
    // processor's whole life.
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    const auto table = makeShelfTable();

    std::map<ControlKind, juce::StringArray> byKind;
    // Files each cell's id under its control kind. Only the first cell of a card passes true,
    // which matters on effect cards.
    auto sort = [&] (const std::vector<ShelfGroup>& cards, CardKind kind)
    {
        for (const auto& card : cards)
            for (size_t i = 0; i < card.cells.size(); ++i)
                byKind[controlKindFor (kind, processor.apvts.getParameter (card.cells[i].paramId), i == 0)]
                    .add (card.cells[i].paramId);
    };
    sort (table.soundCards, CardKind::sound);
    sort (table.envelopeCardsA, CardKind::envelope);
    sort (table.envelopeCardsB, CardKind::envelope);
    sort (table.fxCards, CardKind::fx);

    // The arrays compare in order, so these lines pin the table's order as well as its content. A
    // kind that no cell got reads as an empty array and fails as a mismatch.
    EXPECT_EQ (byKind[ControlKind::guardMode], juce::StringArray ({ "metalBank", "outClipMode" }));
    EXPECT_EQ (byKind[ControlKind::shelfChoice], juce::StringArray ({ "noiseType" }));
    EXPECT_EQ (byKind[ControlKind::guardSwitch], juce::StringArray ({ "outClipOn" }));
    EXPECT_EQ (byKind[ControlKind::knob].size(), 26);
    EXPECT_EQ (byKind[ControlKind::stageLamp], juce::StringArray ({ "smpReverse", "fxRelaySync", "fxRelayPingPong" }));
    EXPECT_EQ (byKind[ControlKind::fxChoice],
               juce::StringArray ({ "fxHeatMode", "fxSweepMode", "fxPressMode", "fxMotionMode", "fxRelayDivision",
                                    "fxSpaceType", "fxSpacePreDelay" }));
    EXPECT_EQ (byKind[ControlKind::cardLamp].size(), 8);
    // 12 knobs come from the envelope cards and 31 from the effect cards. All kinds together make
    // 2 + 1 + 1 + 26 + 3 + 7 + 8 + 43 = 91 cells.
    EXPECT_EQ (byKind[ControlKind::fxKnob].size(), 12 + 31);
}

TEST (ControlChoice, ChoiceCountAndMissingParametersDecide)
{
    juce::AudioParameterChoice two ("two", "Two", { "A", "B" }, 0);
    juce::AudioParameterChoice three ("three", "Three", { "A", "B", "C" }, 0);
    juce::AudioParameterBool toggle ("toggle", "Toggle", false);
    juce::AudioParameterFloat number ("number", "Number", 0.0f, 1.0f, 0.5f);

    // The number of choices matters on sound cards alone: two give guardMode, three give
    // shelfChoice. The envelope lines below get fxChoice for both.
    EXPECT_EQ (controlKindFor (CardKind::sound, &two, false), ControlKind::guardMode);
    EXPECT_EQ (controlKindFor (CardKind::sound, &three, false), ControlKind::shelfChoice);
    EXPECT_EQ (controlKindFor (CardKind::sound, &toggle, false), ControlKind::guardSwitch);
    EXPECT_EQ (controlKindFor (CardKind::sound, nullptr, false), ControlKind::knob);
    EXPECT_EQ (controlKindFor (CardKind::envelope, &three, false), ControlKind::fxChoice);
    EXPECT_EQ (controlKindFor (CardKind::envelope, &two, false), ControlKind::fxChoice);
    EXPECT_EQ (controlKindFor (CardKind::envelope, nullptr, false), ControlKind::fxKnob);
    EXPECT_EQ (controlKindFor (CardKind::fx, &number, true), ControlKind::cardLamp) << "the first cell, whatever it binds";
    EXPECT_EQ (controlKindFor (CardKind::fx, &toggle, false), ControlKind::stageLamp);
    EXPECT_EQ (controlKindFor (CardKind::envelope, &number, true), ControlKind::fxKnob) << "only effect cards have lamps";
}
