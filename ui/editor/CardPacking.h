#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

// The shelf's card packing as a pure rule over measured widths: cards are grouped into lane buckets, each
// bucket and the free cards are cut into rows greedily, the free rows are then balanced, and every row is
// stretched to the shelf's width by sharing the spare pixels among its controls. The editor measures its
// controls, calls this and applies the rectangles.
namespace koband::editor
{
struct PackCell
{
    int width = 0;     // the control's measured width; 0 keeps it out of the control row
    bool lamp = false; // the card's stage lamp: placed in the card's corner, never in the row
};

struct PackCard
{
    int lane = -1; // 0 or more: that lane's bucket; negative: a free card
    std::vector<PackCell> cells;
};

struct PackedCard
{
    juce::Rectangle<int> bounds;                // empty when not placed
    std::vector<juce::Rectangle<int>> cells;    // one per cell, in cell order
    int lampCell = -1;                          // the cell placed as the card's lamp, -1 for none
};

struct Packing
{
    int height = 0;                     // what the rows need: 114 per row, 8 between rows
    std::vector<std::vector<int>> rows; // card indices per row: lane 0, lane 1, ..., then the free rows
    std::vector<PackedCard> cards;      // one per card when placed, else empty
};

namespace packing
{
inline constexpr int cardHeight = 114;
inline constexpr int rowGap = 8;
inline constexpr int cardGap = 8;
inline constexpr int cardPadding = 24; // 12 on each side of the control row
} // namespace packing

// 24 plus the widths of the card's cells.
int cardWidth (const PackCard& card);

// The width of a row of cards of these widths: their sum plus 8 between neighbours.
int rowWidth (const std::vector<int>& widths);

// Cuts cards (given by their widths, in order) into rows no wider than maxWidth where possible; a card wider
// than maxWidth gets a row of its own. Rows hold positions into `widths`.
std::vector<std::vector<int>> greedyRows (const std::vector<int>& widths, int maxWidth);

// Among all cuttings of the cards into as many rows as the greedy cut gives, the first (in lexicographic order
// of the cut positions, the greedy cut counting first) whose widest row is narrowest.
std::vector<std::vector<int>> balancedRows (const std::vector<int>& widths, int maxWidth);

// Measures (place false) or also places (place true) the cards in the area.
Packing packCards (const std::vector<PackCard>& cards, juce::Rectangle<int> area, bool place);
} // namespace koband::editor
