/*
 * Turns measured cell widths into card rows and rectangles, holding no state between calls.
 * packCards sorts the cards into lane buckets and free cards, cuts each group into rows by width,
 * and derives the height from the row count. Lanes keep the greedy cut, while the free cards go
 * through balancedRows, which starts from that same cut and looks for a more even one with equally
 * many rows. When placing, a second pass over the finished rows shares out the spare width and
 * sets the rectangles.
 */
#include "ui/editor/CardPacking.h"

#include <algorithm>
#include <map>

namespace koband::editor
{
int cardWidth (const PackCard& card)
{
    int width = packing::cardPadding;
    for (const auto& cell : card.cells)
        width += cell.lamp ? 0 : cell.width;
    return width;
}

int rowWidth (const std::vector<int>& widths)
{
    int width = 0;
    for (size_t i = 0; i < widths.size(); ++i)
        width += widths[i] + (i > 0 ? packing::cardGap : 0);
    return width;
}

// A row closes only when the next card would overflow it, so no row is ever empty and no cards
// give no rows. With widths 100, 100, 100 and a maximum of 210, the second card makes 208 and
// fits, the third would make 316 and starts row two.
std::vector<std::vector<int>> greedyRows (const std::vector<int>& widths, int maxWidth)
{
    std::vector<std::vector<int>> rows;
    std::vector<int> row;
    int width = 0;

    for (int i = 0; i < (int) widths.size(); ++i)
    {
        const int grown = row.empty() ? widths[(size_t) i] : width + packing::cardGap + widths[(size_t) i];
        if (! row.empty() && grown > maxWidth)
        {
            rows.push_back (row);
            row = { i };
            width = widths[(size_t) i];
        }
        else
        {
            row.push_back (i);
            width = grown;
        }
    }

    if (! row.empty())
        rows.push_back (row);
    return rows;
}

namespace
{
int widestRow (const std::vector<int>& widths, const std::vector<int>& cuts)
{
    // cuts[r] is where row r starts; the rows run to the next cut or the end.
    int widest = 0;
    for (size_t r = 0; r < cuts.size(); ++r)
    {
        const int end = r + 1 < cuts.size() ? cuts[r + 1] : (int) widths.size();
        int width = 0;
        for (int i = cuts[r]; i < end; ++i)
            width += widths[(size_t) i] + (i > cuts[r] ? packing::cardGap : 0);
        widest = std::max (widest, width);
    }
    return widest;
}

// Visits every cutting of n cards into k non-empty rows in lexicographic order of the cut positions.
template <typename Visit>
void forEachCutting (std::vector<int>& cuts, size_t row, int n, Visit&& visit)
{
    const int k = (int) cuts.size();
    if ((int) row == k)
    {
        visit (cuts);
        return;
    }

    // Row `row` starts after the previous row's first card and leaves one card for each later row.
    const int first = cuts[row - 1] + 1;
    // With 5 cards in 3 rows, row 1 may start no later than card 3, which leaves card 4 for row 2.
    const int last = n - (k - (int) row);
    for (int start = first; start <= last; ++start)
    {
        cuts[row] = start;
        forEachCutting (cuts, row + 1, n, visit);
    }
}
} // namespace

// Four cards of 100 with a maximum of 330 are cut greedily into three and one, widest 316; the
// search settles on two and two, widest 208. It tries every cutting, so its cost climbs steeply
// with the number of cards and rows.
std::vector<std::vector<int>> balancedRows (const std::vector<int>& widths, int maxWidth)
{
    auto rows = greedyRows (widths, maxWidth);
    const size_t k = rows.size();
    if (k <= 1)
        return rows;

    std::vector<int> bestCuts;
    for (const auto& row : rows)
        bestCuts.push_back (row.front());
    int best = widestRow (widths, bestCuts);

    std::vector<int> cuts (k, 0);
    forEachCutting (cuts, 1, (int) widths.size(), [&] (const std::vector<int>& candidate)
    {
        const int widest = widestRow (widths, candidate);
        // Strictly narrower, so a tie keeps the earlier cutting and the greedy one wins over
        // equals.
        if (widest < best)
        {
            best = widest;
            bestCuts = candidate;
        }
    });

    std::vector<std::vector<int>> result (k);
    for (size_t r = 0; r < k; ++r)
    {
        const int end = r + 1 < k ? bestCuts[r + 1] : (int) widths.size();
        for (int i = bestCuts[r]; i < end; ++i)
            result[r].push_back (i);
    }
    return result;
}

Packing packCards (const std::vector<PackCard>& cards, juce::Rectangle<int> area, bool place)
{
    Packing result;

    // The map iterates in ascending lane order, which puts the lane rows in order; an unused lane
    // number takes no row.
    std::map<int, std::vector<int>> lanes;
    std::vector<int> freeCards;
    for (int i = 0; i < (int) cards.size(); ++i)
    {
        if (cards[(size_t) i].lane >= 0)
            lanes[cards[(size_t) i].lane].push_back (i);
        else
            freeCards.push_back (i);
    }

    auto addRows = [&] (const std::vector<int>& bucket, bool balanced)
    {
        std::vector<int> widths;
        for (int card : bucket)
            widths.push_back (cardWidth (cards[(size_t) card]));

        const auto rows = balanced ? balancedRows (widths, area.getWidth()) : greedyRows (widths, area.getWidth());
        for (const auto& row : rows)
        {
            std::vector<int> cardRow;
            // The cut returns positions within the bucket, which are turned back into card indices
            // here.
            for (int position : row)
                cardRow.push_back (bucket[(size_t) position]);
            result.rows.push_back (cardRow);
        }
    };

    for (const auto& [lane, bucket] : lanes)
        addRows (bucket, false);
    addRows (freeCards, true);

    const int rowCount = (int) result.rows.size();
    result.height = rowCount > 0 ? packing::cardHeight * rowCount + packing::rowGap * (rowCount - 1) : 0;
    // Up to here only the area's width has counted, so its height and position don't affect a
    // measurement.
    if (! place)
        return result;

    result.cards.assign (cards.size(), PackedCard {});
    // Rows are centred vertically, but start at the area's top when they are taller than it.
    int y = area.getY() + std::max ((area.getHeight() - result.height) / 2, 0);

    for (const auto& row : result.rows)
    {
        std::vector<int> widths;
        int measured = 0;
        for (int card : row)
        {
            widths.push_back (cardWidth (cards[(size_t) card]));
            for (const auto& cell : cards[(size_t) card].cells)
                measured += (! cell.lamp && cell.width > 0) ? 1 : 0;
        }

        // A row wider than the area gets no extra and keeps its measured widths, running past the
        // right edge.
        const int extra = std::max (area.getWidth() - rowWidth (widths), 0);
        int k = 0; // the measured cells met so far in this row
        int x = area.getX();

        for (int card : row)
        {
            const auto& source = cards[(size_t) card];
            auto& placed = result.cards[(size_t) card];
            int cx = x + packing::cardPadding / 2;

            for (int c = 0; c < (int) source.cells.size(); ++c)
            {
                const auto& cell = source.cells[(size_t) c];
                int width = cell.lamp ? 0 : cell.width;
                if (width > 0 && measured > 0)
                {
                    ++k;
                    // Differences of running totals make the shares add up to exactly extra
                    // despite the rounding: 10 spare pixels over 3 cells give 3, 3 and 4.
                    width += (int) ((long long) k * extra / measured - (long long) (k - 1) * extra / measured);
                }

                if (cell.lamp)
                {
                    placed.cells.push_back ({ x + 10, y + 3, 18, 18 });
                    placed.lampCell = c;
                }
                else
                {
                    // A cell of width 0 still gets an empty rectangle, keeping placed.cells in
                    // step with the source cells.
                    placed.cells.push_back ({ cx, y + 28, width, 78 });
                    cx += width;
                }
            }

            const int width = cx - x + packing::cardPadding / 2;
            placed.bounds = { x, y, width, packing::cardHeight };
            x += width + packing::cardGap;
        }

        y += packing::cardHeight + packing::rowGap;
    }

    return result;
}
} // namespace koband::editor
