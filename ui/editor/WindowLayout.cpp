/*
 * Computes the editor window's geometry in whole pixels, and supplies the font and number text of
 * its mix row. layoutWindow takes pieces off a remaining length, b down the body and r along the
 * header, each capped by what is left. The order of its steps is therefore the order of priority:
 * in a low window the envelope panes shrink first.
 */
#include "ui/editor/WindowLayout.h"
#include "ui/look/Fonts.h"

#include <algorithm>
#include <cmath>

namespace koband::editor
{
// The result stays within 1220 to 1280 by 740 to 860, however small or large the area; without one
// it is 1280 by 860.
juce::Point<int> initialEditorSize (std::optional<juce::Rectangle<double>> userArea)
{
    int w = 1920, h = 1080;
    if (userArea.has_value())
    {
        w = (int) std::lround (userArea->getWidth());
        h = (int) std::lround (userArea->getHeight());
    }
    return { std::min (std::max (w, 1300), 1360) - 80, std::min (std::max (h, 820), 940) - 80 };
}

// Must match shelfInner's width below: a 44 margin and 12 of padding on both sides make 112.
int shelfMeasureWidth (int width) { return width - 112; }

WindowLayout layoutWindow (int W, int H, int shelfContentHeight, int labelAWidth, int labelBWidth)
{
    WindowLayout l;
    int b = H - 74; // the body's height below the header, from y = 64

    l.voiceMeter = { 0, 64, 44, H - 74 };
    l.outputMeter = { W - 44, 64, 44, H - 74 };

    // Header: wordmark box, then the preset bar centred between it and the sample slot at the right end.
    l.header = { 10, 10, W - 20, 44 };
    const int c = std::max (W - 44, 0);
    const int wordmark = std::min (c, 140);
    l.wordmark = { 22, 10, wordmark, 44 };
    int r = c - wordmark;
    const int x0 = 22 + wordmark;
    r -= std::min (r, 36);

    const int s = std::min (r, 290);
    // The slot stays 290 wide even when its share s is smaller, and is then centred on that share.
    l.sampleSlot = { x0 + r - s - (290 - s) / 2, 16, 290, 32 };
    r -= s;

    const int e = r >= 33 ? r - 32 : 0;
    const int p = std::min (e, 762);
    l.presetBar = { x0 + 16 + (e - p) / 2, 10, p, 44 };

    // From the bottom up: the FX strip, the shelf, the mix row; the envelope panes take what is left.
    const int f = std::min (b, 40);
    b -= f;
    // b is now the height left above the strip, so 64 + b is its top: H = 860 gives 786 - 40 = 746
    // and y = 810.
    l.fxStrip = { 44, 64 + b, W - 88, f };
    b -= std::min (b, 8);

    const int u = std::min (b, shelfContentHeight + 24);
    b -= u;
    l.shelf = { 44, 64 + b, W - 88, u };
    l.shelfInner = { 56, 64 + b + 12, std::max (W - 112, 0), std::max (u - 24, 0) };

    b -= std::min (b, 8);
    const int m = std::min (b, 32);
    b -= m;
    l.mixRow = { 44, 64 + b, W - 88, m };
    b -= std::min (b, 4);

    const int h = (W - 100) / 2;
    l.envelopeA = { 44, 64, std::max (h, 0), b };
    // Pane B takes the odd pixel when W - 100 does not halve evenly.
    l.envelopeB = { h + 56, 64, std::max (W - 100 - h, 0), b };
    l.padA = { l.envelopeA.getRight() - 42, l.envelopeA.getBottom() - 64, 30, 30 };
    l.padB = { l.envelopeB.getRight() - 42, l.envelopeB.getBottom() - 64, 30, 30 };

    const auto& mix = l.mixRow;
    const int w = std::min (mix.getWidth(), 104);
    l.dragOut = { mix.getRight() - w - (104 - w) / 2, mix.getY() + (mix.getHeight() - 28) / 2, 104, 28 };

    const int aw = labelAWidth, bw = labelBWidth;
    const int avail = mix.getWidth() - w - aw - bw - 4;
    // Keeps the crossfader between 160 and 400 wide.
    const int cw = avail < 302 ? 160 : std::min (avail, 542) - 142;
    const int group = aw + bw + cw + 122;
    const int gx = mix.getX() + mix.getWidth() / 2 - group / 2;
    l.mixLabelA = { gx, mix.getY(), aw + 2, mix.getHeight() };
    l.crossfader = { gx + aw + 18, mix.getY() + mix.getHeight() / 2 - 12, cw, 24 };
    l.mixLabelB = { gx + aw + 18 + cw + 16, mix.getY(), bw + 2, mix.getHeight() };
    l.mixPercent = { gx + aw + 18 + cw + bw + 34, mix.getY(), 70, mix.getHeight() };

    return l;
}

juce::Font mixRowFont()
{
    auto face = Fonts::face (pelto::tokens::face::groteskBold);
    // A missing face falls back to the default one at the same size.
    const juce::Font font = face != nullptr ? juce::Font (face) : juce::Font (11.5f);
    return font.withPointHeight (11.5f).withExtraKerningFactor (0.12f);
}

// 2.5 gives "2" and 3.5 gives "4".
juce::String mixPercentNumber (double mix)
{
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    return juce::String ((long long) std::nearbyint (mix));
}
} // namespace koband::editor
