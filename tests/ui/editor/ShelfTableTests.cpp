/*
 * Holds the table that places parameters on cards against the processor's real parameter list and
 * against the expected titles, lanes and hues. makeShelfTable() builds the groups, and
 * soundViewCards() arranges those of the sound view into one ordered list, while the effect cards
 * stay in a list of their own. Controls are numbered through such a list in cell order, so adding
 * or moving a cell shifts the numbers of the cards after it.
 */
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "plugin/PluginProcessor.h"
#include "ui/editor/ShelfTable.h"
#include "ui/look/Theme.h"

using namespace koband::editor;

namespace
{
// Flattens the cards into one list in card and cell order. Duplicates are kept, so that a
// parameter used twice can be counted.
std::vector<juce::String> idsOf (const std::vector<ShelfGroup>& cards)
{
    std::vector<juce::String> ids;
    for (const auto& card : cards)
        for (const auto& cell : card.cells)
            ids.push_back (cell.paramId);
    return ids;
}
} // namespace

TEST (ShelfTable, NamesEveryParameterOfTheProcessorExactlyOnce)
{
    KobandAudioProcessor processor;
    const auto table = makeShelfTable();

    const auto sound = idsOf (soundViewCards (table));
    const auto fx = idsOf (table.fxCards);
    EXPECT_EQ (sound.size(), 43u);
    EXPECT_EQ (fx.size(), 48u);

    std::map<juce::String, int> uses;
    for (const auto& id : sound)
        ++uses[id];
    for (const auto& id : fx)
        ++uses[id];
    // These four cells sit outside the cards and complete the sum: 43 + 48 + 4 = 95.
    for (const auto* cell : { &table.layerMixCell, &table.keyTrackCell, &table.bendLowCell, &table.bendHighCell })
        ++uses[cell->paramId];

    std::set<juce::String> treeIds;
    for (auto* p : processor.getParameters())
        treeIds.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID);

    EXPECT_EQ (treeIds.size(), 95u);
    // With 95 distinct ids on both sides, and each used id found among the parameters below, no
    // parameter can be left without a cell.
    EXPECT_EQ (uses.size(), 95u);
    for (const auto& [id, count] : uses)
    {
        EXPECT_EQ (count, 1) << id;
        EXPECT_EQ (treeIds.count (id), 1u) << id << " is not a parameter";
    }
}

TEST (ShelfTable, CardsHaveTheirTitlesLanesAndHuesInOrder)
{
    const auto table = makeShelfTable();
    const auto view = soundViewCards (table);

    const std::vector<std::pair<const char*, int>> expected {
        { "A  ENVELOPE", 0 }, { "A  TONE", 1 },   { "A  METAL", 2 },   { "A  NOISE", 1 },    { "A  BODY", 1 },
        { "A  DECAY", 0 },    { "B  SAMPLE", 2 }, { "OUT  A + B", 2 }, { "B  ENVELOPE", 0 },
    };
    // Stops the test on a mismatch, because the loop indexes both lists by the same position.
    ASSERT_EQ (view.size(), expected.size());
    for (size_t i = 0; i < view.size(); ++i)
    {
        EXPECT_EQ (view[i].name, expected[i].first);
        EXPECT_EQ (view[i].lane, expected[i].second) << view[i].name;
    }

    const juce::StringArray fxTitles { "HEAT", "GRIT", "SCULPT", "SWEEP", "PRESS", "MOTION", "RELAY", "SPACE" };
    ASSERT_EQ (table.fxCards.size(), 8u);
    for (size_t i = 0; i < table.fxCards.size(); ++i)
    {
        const auto& card = table.fxCards[i];
        EXPECT_EQ (card.name, fxTitles[(int) i]);
        // Effect cards belong to no lane, which is written as -1.
        EXPECT_EQ (card.lane, -1);
        // The first cell is the stage's on switch, whose lamp takes no text.
        EXPECT_TRUE (card.cells.front().paramId.startsWith ("fx") && card.cells.front().paramId.endsWith ("On"));
        EXPECT_TRUE (card.cells.front().label.isEmpty() && card.cells.front().lowEnd.isEmpty());
    }

    EXPECT_EQ (soundCardHue ("OUT  A + B"), Theme::outHue);
    EXPECT_EQ (soundCardHue ("B  SAMPLE"), Theme::layerB);
    EXPECT_EQ (soundCardHue ("B  ENVELOPE"), Theme::layerB);
    // "OUT  A + B" does not begin with A, so it is left out here and keeps the hue checked above.
    for (const auto& card : view)
        if (card.name.startsWith ("A"))
            EXPECT_EQ (soundCardHue (card.name), Theme::sourceHue) << card.name;
}

TEST (ShelfTable, SoundViewHoldsCopiesAndControlsStartAtTheCellCountBefore)
{
    const auto table = makeShelfTable();
    const auto view = soundViewCards (table);
    // A list of one card is compared with the whole envelope list, so this also fails if that list
    // holds cells the view's first card lacks.
    EXPECT_EQ (idsOf ({ view.front() }), idsOf (table.envelopeCardsA));
    EXPECT_EQ (idsOf ({ view.back() }), idsOf (table.envelopeCardsB));

    EXPECT_EQ (firstControlOf (view, 0), 0);
    EXPECT_EQ (firstControlOf (view, 1), 5) << "after the five A envelope cells";
    // Card 8 is the last of nine. It starts at 35, and its 8 cells bring the total to the 43 of
    // the sound view.
    EXPECT_EQ (firstControlOf (view, 8), 35);
    // HEAT has 4 cells and GRIT 5, so SCULPT starts at 9.
    EXPECT_EQ (firstControlOf (table.fxCards, 2), 4 + 5);

    // Lamp cells carry their caption as the low-end text and no label.
    const auto& envB = table.envelopeCardsB.front().cells;
    EXPECT_EQ (envB[1].paramId, "smpReverse");
    EXPECT_TRUE (envB[1].label.isEmpty());
    EXPECT_EQ (envB[1].lowEnd, "REV");
}
