#pragma once

#include <juce_graphics/juce_graphics.h>
#include <optional>

// The editor window's fixed pixel rules: its first size from the display, its size limits, and where every
// part of the window goes for a given size (header, edge meters, envelope panes, mix row, shelf, FX strip).
namespace koband::editor
{
struct SizeLimits
{
    static constexpr int minWidth = 1220;
    static constexpr int minHeight = 740;
    static constexpr int maxWidth = 2560;
    static constexpr int maxHeight = 1600;
};

// The first size for a display whose user area (the part not covered by panels and docks) is given; no area
// means no display, which is taken as 1920 x 1080. The result lies between 1220 x 740 and 1280 x 860.
juce::Point<int> initialEditorSize (std::optional<juce::Rectangle<double>> userArea);

struct WindowLayout
{
    juce::Rectangle<int> voiceMeter, outputMeter;
    juce::Rectangle<int> header, wordmark, sampleSlot, presetBar;
    juce::Rectangle<int> fxStrip;
    juce::Rectangle<int> shelf, shelfInner; // the shelf panel and the area its cards are packed into
    juce::Rectangle<int> mixRow, mixLabelA, crossfader, mixLabelB, mixPercent, dragOut;
    juce::Rectangle<int> envelopeA, envelopeB, padA, padB;
};

// The width the shelf's cards are measured at for a window `width` wide.
int shelfMeasureWidth (int width);

// The layout of a window width x height. shelfContentHeight is the packed height of the taller shelf view
// measured at shelfMeasureWidth; labelAWidth and labelBWidth are the mix row's label widths ("A  SYNTH",
// "SAMPLE  B") in the mix-row font, rounded up.
WindowLayout layoutWindow (int width, int height, int shelfContentHeight, int labelAWidth, int labelBWidth);

// The mix row's label font: Space Grotesk Bold at 11.5 pt with a kerning factor of 0.12.
juce::Font mixRowFont();

// The mix row's labels.
inline const char* const mixLabelAText = "A  SYNTH";
inline const char* const mixLabelBText = "SAMPLE  B";

// The percent box's number: the mix rounded to a whole number, halves to the even neighbour.
juce::String mixPercentNumber (double mix);
} // namespace koband::editor
