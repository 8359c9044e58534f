/*
 * Builds the fixed list of cards and control cells that describes the editor's shelf, and answers
 * the questions that depend on their order and titles. makeShelfTable fills a fresh table through
 * two small builders, one for cards with a packing lane and one for effect cards that begin with
 * an on switch. soundViewCards then joins three of the table's lists into one view order, and
 * firstControlOf turns a card's place in such a list into a control index. No state is kept
 * between calls; the positions of cells and cards carry the meaning, so reordering them moves
 * control indices.
 */
#include "ui/editor/ShelfTable.h"
#include "ui/look/Theme.h"

namespace koband::editor
{
namespace
{
// The braces below fill ShelfGroup in its declaration order (name, cells, lane), which is not the
// parameter order here. A field added to the struct before lane would upset both builders.
ShelfGroup card (const char* name, int lane, std::vector<ShelfCell> cells)
{
    return { name, std::move (cells), lane };
}

// An effect card: the stage's on switch first (its lamp takes no text), then the stage's controls.
ShelfGroup fxCard (const char* name, const char* onId, std::vector<ShelfCell> cells)
{
    // The switch goes in front, so the stage's own controls move up by one: HEAT passes three
    // cells and ends with four, fxHeatOn at index 0. firstControlOf counts the switch as well.
    cells.insert (cells.begin(), ShelfCell { onId, {}, {}, {} });
    return { name, std::move (cells), -1 };
}
} // namespace

// A cell reads parameter id, label, low-end text, high-end text. The ids are plain strings that
// nothing here checks, so a misspelt one still compiles. Each call builds the whole table anew.
ShelfTable makeShelfTable()
{
    ShelfTable t;

    // These five titles start with "A", which soundCardHue answers with its fallback, the source
    // hue. Retitling one to start with "B" or "OUT" would recolour it.
    t.soundCards = {
        card ("A  TONE", 1, { { "tone", "Blend", "METAL", "NOISE" },
                              { "tune", "Tune", {}, {} },
                              { "toneFilter", "Tone Filter", {}, {} },
                              { "toneReso", "Reso", {}, {} },
                              { "filterTrack", "Track", {}, {} } }),
        card ("A  METAL", 2, { { "metallicSpread", "Spread", {}, {} },
                               { "xmod", "X-Mod", {}, {} },
                               { "metalBank", "Bank", {}, {} } }),
        card ("A  NOISE", 1, { { "noiseType", "Noise", {}, {} },
                               { "noiseColor", "Color", {}, {} },
                               { "noiseRing", "Ring", "ODD", "ALL" },
                               { "noiseRingHz", "Ring Freq", {}, {} } }),
        card ("A  BODY", 1, { { "lowBand", "Low Band", "HIGH", "BAND" },
                              { "lowBandHz", "Band Freq", {}, {} },
                              { "stereoWidth", "Width", {}, {} } }),
        card ("A  DECAY", 0, { { "decay", "Decay", {}, {} },
                               { "holdLevel", "Hold", {}, {} },
                               { "holdTime", "Hold Time", {}, {} } }),
    };
    // Appended behind the A cards because list order is view order: this card is index 5 here and
    // index 6 in soundViewCards, where the A envelope comes first.
    t.soundCards.push_back (card ("B  SAMPLE", 2, { { "smpLevel", "Level", {}, {} },
                                                    { "smpTune", "Tune", {}, {} },
                                                    { "smpHighPass", "H.Pass", {}, {} },
                                                    { "smpLowPass", "L.Pass", {}, {} } }));
    t.soundCards.push_back (card ("OUT  A + B", 2, { { "pitchBend", "Pitch Bend", {}, {} },
                                                     { "drive", "Drive", {}, {} },
                                                     { "velocitySens", "Velocity", {}, {} },
                                                     { "vary", "Vary", {}, {} },
                                                     { "varyTone", "Vary Tone", {}, {} },
                                                     { "output", "Output", {}, {} },
                                                     { "outClipOn", "Guard", {}, {} },
                                                     { "outClipMode", "Ceiling", {}, {} } }));

    // The two envelope cards have lists of their own, though each list holds a single card,
    // because soundViewCards puts all the sound cards between them.
    t.envelopeCardsA = { card ("A  ENVELOPE", 0, { { "synAttack", "Attack", {}, {} },
                                                   { "synDecay", "Decay", {}, {} },
                                                   { "synSustain", "Sustain", {}, {} },
                                                   { "synLength", "Length", {}, {} },
                                                   { "synRelease", "Release", {}, {} } }) };
    // smpReverse has an empty label, which makes it a lamp captioned "REV" among the labelled
    // controls; it still takes one control index.
    t.envelopeCardsB = { card ("B  ENVELOPE", 0, { { "smpStart", "Start", {}, {} },
                                                   { "smpReverse", {}, "REV", {} },
                                                   { "smpPunch", "Punch", {}, {} },
                                                   { "smpAttack", "Attack", {}, {} },
                                                   { "smpDecay", "Decay", {}, {} },
                                                   { "smpSustain", "Sustain", {}, {} },
                                                   { "smpLength", "Length", {}, {} },
                                                   { "smpRelease", "Release", {}, {} } }) };

    // These four carry a parameter id and no texts. They belong to no card, so neither
    // soundViewCards nor firstControlOf counts them.
    t.layerMixCell = { "layerMix", {}, {}, {} };
    t.keyTrackCell = { "keyTrack", {}, {}, {} };
    t.bendLowCell = { "pitchBendLo", {}, {}, {} };
    t.bendHighCell = { "pitchBendHi", {}, {}, {} };

    // Control indices follow from this order and include the switches: HEAT has 4 cells and GRIT
    // 5, so SCULPT's controls start at 9.
    t.fxCards = {
        fxCard ("HEAT", "fxHeatOn", { { "fxHeatMode", "Mode", {}, {} },
                                      { "fxHeatDrive", "Drive", {}, {} },
                                      { "fxHeatMix", "Mix", {}, {} } }),
        fxCard ("GRIT", "fxGritOn", { { "fxGritBits", "Crush", {}, {} },
                                      { "fxGritRate", "Rate", {}, {} },
                                      { "fxGritFold", "Fold", {}, {} },
                                      { "fxGritMix", "Mix", {}, {} } }),
        fxCard ("SCULPT", "fxSculptOn", { { "fxSculptHp", "H.Pass", {}, {} },
                                          { "fxSculptLow", "Low", {}, {} },
                                          { "fxSculptMid", "Mid", {}, {} },
                                          { "fxSculptMidHz", "Mid Hz", {}, {} },
                                          { "fxSculptMidQ", "Mid Q", {}, {} },
                                          { "fxSculptHigh", "High", {}, {} },
                                          { "fxSculptLp", "L.Pass", {}, {} } }),
        fxCard ("SWEEP", "fxSweepOn", { { "fxSweepMode", "Mode", {}, {} },
                                        { "fxSweepKnob", "Sweep", {}, {} },
                                        { "fxSweepReso", "Reso", {}, {} },
                                        { "fxSweepDrive", "Drive", {}, {} } }),
        fxCard ("PRESS", "fxPressOn", { { "fxPressMode", "Mode", {}, {} },
                                        { "fxPressAmount", "Amount", {}, {} },
                                        { "fxPressMix", "Mix", {}, {} } }),
        fxCard ("MOTION", "fxMotionOn", { { "fxMotionMode", "Mode", {}, {} },
                                          { "fxMotionRate", "Rate", {}, {} },
                                          { "fxMotionDepth", "Depth", {}, {} },
                                          { "fxMotionFeedback", "F.Back", {}, {} },
                                          { "fxMotionMix", "Mix", {}, {} } }),
        fxCard ("RELAY", "fxRelayOn", { { "fxRelayTime", "Time", {}, {} },
                                        { "fxRelaySync", {}, "SYNC", {} },
                                        { "fxRelayDivision", "Div", {}, {} },
                                        { "fxRelayOffset", "Offset", {}, {} },
                                        { "fxRelayFeedback", "F.Back", {}, {} },
                                        { "fxRelayMix", "Mix", {}, {} },
                                        { "fxRelayPingPong", {}, "PING", {} } }),
        fxCard ("SPACE", "fxSpaceOn", { { "fxSpaceType", "Type", {}, {} },
                                        { "fxSpaceSize", "Size", {}, {} },
                                        { "fxSpaceDecay", "Decay", {}, {} },
                                        { "fxSpacePreDelay", "Pre", {}, {} },
                                        { "fxSpaceDamp", "Damp", {}, {} },
                                        { "fxSpaceLowCut", "Lo Cut", {}, {} },
                                        { "fxSpaceMix", "Mix", {}, {} } }),
    };

    return t;
}

// Returns copies, so the cards outlive the table. An index from firstControlOf fits the SOUND
// view's controls only if they were created from this same order.
std::vector<ShelfGroup> soundViewCards (const ShelfTable& table)
{
    std::vector<ShelfGroup> cards;
    // The loop runs over pointers so that no list is copied before its cards are.
    for (const auto* list : { &table.envelopeCardsA, &table.soundCards, &table.envelopeCardsB })
        cards.insert (cards.end(), list->begin(), list->end());
    return cards;
}

// Tests a case-sensitive prefix, not the whole badge: "B  SAMPLE" gets the layer-B hue, while "A
// BODY" and even an empty title fall through to the source hue.
juce::Colour soundCardHue (const juce::String& title)
{
    if (title.startsWith ("OUT"))
        return Theme::outHue;
    if (title.startsWith ("B"))
        return Theme::layerB;
    return Theme::sourceHue;
}

juce::Colour fxCardHue() { return Theme::fxHue; }

// With the SOUND view's cards, card 0 gives 0, card 2 gives 5 + 5 = 10, and card 8, the B
// envelope, gives 35.
int firstControlOf (const std::vector<ShelfGroup>& cards, size_t card)
{
    int first = 0;
    // The second test stops at the end of the list, so an index past the last card gives the
    // total, 43 for the SOUND view, instead of reading out of range. An empty list gives 0.
    for (size_t i = 0; i < card && i < cards.size(); ++i)
        first += (int) cards[i].cells.size();
    return first;
}
} // namespace koband::editor
