#pragma once

#include "ui/look/Tokens.h"

// The six embedded typefaces and the font of a type role. The faces are parsed once per process and shared by
// every font made from them.
struct Fonts
{
    struct Faces
    {
        juce::Typeface::Ptr plexRegular;
        juce::Typeface::Ptr plexMedium;
        juce::Typeface::Ptr plexSemiBold;
        juce::Typeface::Ptr monoSemiBold;
        juce::Typeface::Ptr groteskBold;
        juce::Typeface::Ptr groteskMedium;
    };

    // The typefaces, created on the first call.
    static const Faces& faces();

    // The typeface of a face number (0..5); any other number gives IBM Plex Sans Regular.
    static juce::Typeface::Ptr face (int faceNumber);

    // The role's face at `size` pixels (the role's own size when size <= 0) with the role's tracking as
    // extra kerning. Colour and upper case are the caller's business.
    static juce::Font forRole (const pelto::tokens::TypeRole& role, float size = 0.0f);
};
