#pragma once

#include <juce_graphics/juce_graphics.h>

// A three-colour ramp of one hue: dark end, the hue itself, light end.
struct HueRamp
{
    juce::Colour dark;
    juce::Colour mid;
    juce::Colour light;
};

// The editor's named colour tokens, and the two painting routines that belong to the palette itself
// (the glowing stroke and the glass panel). Aliases are initialised from their base token, so they always
// equal it; every base token is declared before the aliases that copy it.
struct Theme
{
    // Grounds and surfaces.
    static inline const juce::Colour groundEdge { 0xFF030406u };
    static inline const juce::Colour groundMid  { 0xFF07080Bu };
    static inline const juce::Colour groundLit  { 0xFF0E1015u };
    static inline const juce::Colour cardTop    { 0xFF121419u };
    static inline const juce::Colour cardBot    { 0xFF0D0F13u };
    static inline const juce::Colour raisedTop  { 0xFF1B1E24u };
    static inline const juce::Colour raisedBot  { 0xFF15171Cu };
    static inline const juce::Colour lineTrack  { 0xFF20232Au };
    static inline const juce::Colour canvasLift { 0xFF0B0D12u };
    static inline const juce::Colour offArc     { 0xFF2E323Bu };

    // Inks, brightest first.
    static inline const juce::Colour ink1 { 0xFFF2F4F7u };
    static inline const juce::Colour ink2 { 0xFFC3C9D2u };
    static inline const juce::Colour ink3 { 0xFF949DABu };
    static inline const juce::Colour ink4 { 0xFF5F6670u };

    // Hue ramps.
    static inline const HueRamp signature { juce::Colour (0xFF2F8BFFu), juce::Colour (0xFF54D6FFu), juce::Colour (0xFFA6ECFFu) };
    static inline const HueRamp outputHue { juce::Colour (0xFF8E96A3u), juce::Colour (0xFFD8DDE5u), juce::Colour (0xFFFFFFFFu) };
    static inline const HueRamp layerBHue { juce::Colour (0xFF6F86B3u), juce::Colour (0xFF9FB4D8u), juce::Colour (0xFFCFDBEFu) };

    // Backgrounds and panels.
    static inline const juce::Colour bg     { groundEdge };
    static inline const juce::Colour bgTop  { groundLit };
    static inline const juce::Colour bgMid  { groundMid };
    static inline const juce::Colour bgLift { 0xFF0B0D12u };
    static inline const juce::Colour panel  { 0xFF0D0F13u };
    static inline const juce::Colour panel2 { 0xFF1B1E24u };
    static inline const juce::Colour well   { 0xFF040507u };
    static inline const juce::Colour edgeHi { 0xFF2E323Bu };

    // Text aliases.
    static inline const juce::Colour bright { ink1 };
    static inline const juce::Colour text   { ink2 };
    static inline const juce::Colour dim    { ink3 };

    // Accents and layer hues.
    static inline const juce::Colour accent    { signature.mid };
    static inline const juce::Colour accentInk { 0xFF0A0B0Eu };
    static inline const juce::Colour layerB    { layerBHue.mid };
    static inline const juce::Colour sourceHue { accent };
    static inline const juce::Colour outHue    { outputHue.mid };
    static inline const juce::Colour fxHue     { accent };

    // Meters.
    static inline const juce::Colour meterCalm { 0xFF4AD07Au };
    static inline const juce::Colour meterWarn { 0xFFE4C65Bu };
    static inline const juce::Colour meterHot  { 0xFFE4595Bu };

    // Strokes a path with a soft three-layer glow around it; the last stroke is the path itself in the colour
    // as given.
    static void glowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness, float glow);

    // A dark glass panel: drop shadow (scaled by shadowStrength 0..1), gradient body, a rim lit from above
    // and a faint inner edge.
    static void glassPanel (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, float shadowStrength);
};
