#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

// What the editor paints behind its child components: the cached backdrop (a radial gradient with glass
// panels under the header, shelf, FX strip and envelope panes), the wordmark, the shelf's cards with their
// titles, the highlighted FX card's outline and the A/B mix row's texts. The layout of a card's title strip
// is a pure rule so it can be checked without painting.
namespace koband::editor::painting
{
// A card title split at its first two spaces: a one-character part before them is the badge ("A", "B");
// otherwise ("OUT  A + B", "HEAT") the whole title is the name.
struct TitleParts
{
    juce::String badge;
    juce::String name;
};
TitleParts splitTitle (const juce::String& title);

// A card's title hue: "OUT" the output hue, "B" the layer-B hue, else the source hue.
juce::Colour titleHue (const juce::String& title);

// Where a card's badge, name and rule go, given the widths of the badge and the upper-case name in their
// fonts (a badge width is ignored when there is no badge).
struct TitleLayout
{
    juce::Rectangle<float> badge; // empty without a badge
    juce::Rectangle<float> name;
    juce::Rectangle<float> rule;  // empty when 8 pixels or fewer would remain for it
};
TitleLayout layoutTitle (juce::Rectangle<int> card, bool hasLamp, bool hasBadge, float badgeWidth, float nameWidth);

juce::Font badgeFont();
juce::Font nameFont();

// One card: body, rim, top light, badge, name and rule; `on` false draws the title in ink 3 and the rule in
// ink 4 (an effect stage that is off).
void paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title, bool hasLamp, bool on);

// The outline of the highlighted FX card.
void paintSelectedCardOutline (juce::Graphics& g, juce::Rectangle<int> bounds);

// The wordmark "Plinq" and the subtitle after it.
void paintWordmark (juce::Graphics& g, juce::Rectangle<int> area);

// "A  SYNTH", "SAMPLE  B" and the percent box "50 % B".
void paintMixRow (juce::Graphics& g, juce::Rectangle<int> labelA, juce::Rectangle<int> labelB,
                  juce::Rectangle<int> percent, double mix);

// The glass panels of the backdrop, in drawing order, with their corner radii.
struct Panel
{
    juce::Rectangle<int> bounds;
    float cornerRadius = 10.0f;
};

// The backdrop at a display scale: an opaque image of (width x scale) by (height x scale) pixels; a null image
// for an empty size. Panels without a positive size are left out.
juce::Image renderBackdrop (int width, int height, float scale, const std::vector<Panel>& panels);
} // namespace koband::editor::painting
