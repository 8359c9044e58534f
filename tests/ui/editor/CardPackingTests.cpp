#include <gtest/gtest.h>

#include "ui/editor/CardPacking.h"

using namespace koband::editor;

namespace
{
// A card of one control whose width makes the whole card `width` wide.
PackCard cardOfWidth (int width, int lane = -1) { return { lane, { { width - packing::cardPadding, false } } }; }

std::vector<std::vector<int>> rowsOf (const std::vector<int>& widths, int area, bool balanced)
{
    return balanced ? balancedRows (widths, area) : greedyRows (widths, area);
}
} // namespace

TEST (CardPacking, GreedyAndBalancedRows)
{
    struct Case
    {
        std::vector<int> widths;
        int area;
        std::vector<std::vector<int>> greedy, balanced;
    };
    const Case cases[] = {
        // The balanced cut keeps the row count and narrows the widest row from 916 to 716.
        { { 300, 300, 300, 300, 100 }, 1000, { { 0, 1, 2 }, { 3, 4 } }, { { 0, 1 }, { 2, 3, 4 } } },
        // One row needs no balancing.
        { { 100, 200 }, 1000, { { 0, 1 } }, { { 0, 1 } } },
        // A card wider than the area stands alone; balancing cannot beat it, so the greedy cut stays.
        { { 1200, 100, 100 }, 1000, { { 0 }, { 1, 2 } }, { { 0 }, { 1, 2 } } },
        { { 100, 1200, 100 }, 1000, { { 0 }, { 1 }, { 2 } }, { { 0 }, { 1 }, { 2 } } },
        // The only other cut, [500 500] [400], is wider.
        { { 500, 500, 400 }, 1000, { { 0 }, { 1, 2 } }, { { 0 }, { 1, 2 } } },
        { {}, 1000, {}, {} },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (rowsOf (c.widths, c.area, false), c.greedy);
        EXPECT_EQ (rowsOf (c.widths, c.area, true), c.balanced);
    }
}

TEST (CardPacking, LanesComeFirstInAscendingOrderThenTheFreeRows)
{
    const std::vector<PackCard> cards { cardOfWidth (400, 2), cardOfWidth (400, -1), cardOfWidth (400, 0),
                                        cardOfWidth (400, 2), cardOfWidth (400, 0), cardOfWidth (400, 2) };
    const auto packed = packCards (cards, { 0, 0, 1000, 0 }, false);
    const std::vector<std::vector<int>> rows { { 2, 4 }, { 0, 3 }, { 5 }, { 1 } };
    EXPECT_EQ (packed.rows, rows);
    EXPECT_EQ (packed.height, 4 * 114 + 3 * 8);
    EXPECT_TRUE (packed.cards.empty()) << "measuring places nothing";

    EXPECT_EQ (packCards ({}, { 0, 0, 1000, 500 }, true).height, 0);
}

TEST (CardPacking, RowsFillTheAreaToThePixelAndLampsSitInTheCorner)
{
    // Two cards: a lamp with three controls of 62, and two controls of 56 and 70. Row width 24+186 + 8 +
    // 24+126 = 368; the area is 1000 wide, so 632 spare pixels go to five controls.
    const std::vector<PackCard> cards {
        { -1, { { 0, true }, { 62, false }, { 62, false }, { 62, false } } },
        { -1, { { 56, false }, { 70, false } } },
    };
    const juce::Rectangle<int> area { 56, 500, 1000, 300 };
    const auto packed = packCards (cards, area, true);

    ASSERT_EQ (packed.cards.size(), 2u);
    const auto& first = packed.cards[0];
    const auto& second = packed.cards[1];
    EXPECT_EQ (packed.height, 114);
    EXPECT_EQ (first.bounds.getY(), 500 + (300 - 114) / 2) << "one row, centred in the area";
    EXPECT_EQ (first.lampCell, 0);
    EXPECT_EQ (first.cells[0], juce::Rectangle<int> (56 + 10, first.bounds.getY() + 3, 18, 18));
    EXPECT_EQ (first.bounds.getX(), 56);
    EXPECT_EQ (second.bounds.getRight(), area.getRight()) << "the row ends at the area's right edge exactly";
    EXPECT_EQ (second.bounds.getX(), first.bounds.getRight() + 8);

    // Extra 632 over 5 cells: floor(k*632/5) steps 126, 126, 127, 126, 127.
    const int widened[] = { 62 + 126, 62 + 126, 62 + 127, 56 + 126, 70 + 127 };
    const juce::Rectangle<int>* cells[] = { &first.cells[1], &first.cells[2], &first.cells[3], &second.cells[0], &second.cells[1] };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (cells[k]->getWidth(), widened[k]) << k;
        EXPECT_EQ (cells[k]->getY(), first.bounds.getY() + 28);
        EXPECT_EQ (cells[k]->getHeight(), 78);
    }
    EXPECT_EQ (first.cells[1].getX(), 56 + 12);
    EXPECT_EQ (first.cells[2].getX(), first.cells[1].getRight());
    EXPECT_EQ (second.cells[1].getRight() + 12, second.bounds.getRight());
}

TEST (CardPacking, ACardWiderThanTheAreaKeepsItsWidthInARowOfItsOwn)
{
    const std::vector<PackCard> cards { cardOfWidth (300), cardOfWidth (1400), cardOfWidth (300) };
    const auto packed = packCards (cards, { 0, 0, 1000, 100 }, true);
    ASSERT_EQ (packed.rows.size(), 3u);
    EXPECT_EQ (packed.cards[1].bounds.getWidth(), 1400) << "not shrunk, and given no extra width";
    EXPECT_EQ (packed.cards[0].bounds.getWidth(), 1000) << "a lone narrow card is stretched to the area";
    EXPECT_EQ (packed.cards[2].bounds.getY() - packed.cards[0].bounds.getY(), 2 * 122);
    EXPECT_EQ (packed.cards[0].bounds.getY(), 0) << "rows taller than the area start at its top";
}
