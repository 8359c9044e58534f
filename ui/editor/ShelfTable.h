#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

// The control shelf's cards as plain data: which parameters the SOUND view and the FX view show, on which
// titled card, with which texts, and in which packing lane. The editor turns every cell into one control;
// the packing lays the cards out. Four single cells name the parameters whose controls stand outside the
// shelf (the A/B crossfader, the Piano toggle and the pitch-bend range fields).
namespace koband::editor
{
// One control of a card. An empty text is absent.
struct ShelfCell
{
    juce::String paramId;
    juce::String label;   // empty for a lamp cell
    juce::String lowEnd;  // text at the low end of a knob's arc; a lamp cell's caption
    juce::String highEnd; // text at the high end of a knob's arc
};

// One card: its title ("A  TONE", "OUT  A + B", "HEAT"), its cells in display order and its lane (0, 1 or 2
// for the SOUND view's row buckets; -1 for a free card).
struct ShelfGroup
{
    juce::String name;
    std::vector<ShelfCell> cells;
    int lane = -1;
};

struct ShelfTable
{
    std::vector<ShelfGroup> soundCards;     // the seven sound cards
    std::vector<ShelfGroup> fxCards;        // the eight effect-stage cards, in chain-bar order
    std::vector<ShelfGroup> envelopeCardsA; // "A  ENVELOPE"
    std::vector<ShelfGroup> envelopeCardsB; // "B  ENVELOPE"
    ShelfCell layerMixCell, keyTrackCell, bendLowCell, bendHighCell;
};

// The fixed table.
ShelfTable makeShelfTable();

// The SOUND view's nine cards in view order: the A envelope, the seven sound cards, the B envelope.
std::vector<ShelfGroup> soundViewCards (const ShelfTable& table);

// A SOUND-view card's hue by its title's badge: "OUT" the output hue, "B" the layer-B hue, else the source
// hue. Every FX card takes the FX hue.
juce::Colour soundCardHue (const juce::String& title);
juce::Colour fxCardHue();

// The total number of cells of the cards before `card`: where that card's controls start in its view's
// control array.
int firstControlOf (const std::vector<ShelfGroup>& cards, size_t card);
} // namespace koband::editor
