#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace koband
{
// The base of the compact controls on the effect cards and the envelope cards: a 42 px band at the top for
// the dial, pill or field, the caption line at y = 64. When its stage is switched off the cell paints itself
// dimmed but keeps working. The card packing asks each cell how wide it wants to be.
class FxCell : public juce::Component
{
public:
    FxCell();
    ~FxCell() override;

    bool off = false; // the cell's stage is switched off

    // The width the cell asks for (the card packing gives every cell at least 62 px).
    virtual int preferredWidth() const = 0;

    // Called by the editor right after it changed `off`; the editor repaints the cell afterwards.
    virtual void offChanged();

    // The caption line (0, 64, width, 14): dim when off, bright when hot.
    void drawCaption (juce::Graphics& g, const juce::String& text, bool hot) const;

    // The caption's colour by state.
    juce::Colour captionColour (bool hot) const;

    // The width of a caption in the label font, rounded up to a whole pixel.
    static int captionWidth (const juce::String& text);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxCell)
};
} // namespace koband
