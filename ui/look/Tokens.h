#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pelto::tokens
{
// A named text style. The colour is stored by value; callers set it on the Graphics and upper-case the text
// themselves when `upper` is set. `lineHeight` is a layout pitch that callers read directly.
struct TypeRole
{
    int face = 2;             // 0 Space Grotesk Bold, 1 Space Grotesk Medium, 2 Plex Regular,
                              // 3 Plex Medium, 4 Plex SemiBold, 5 JetBrains Mono SemiBold
    float size = 12.0f;       // font height in pixels
    float lineHeight = 14.0f; // line pitch in pixels
    float tracking = 0.0f;    // extra kerning as a fraction of the height
    juce::Colour colour;
    bool upper = false;
};

namespace face
{
    inline constexpr int groteskBold = 0;
    inline constexpr int groteskMedium = 1;
    inline constexpr int plexRegular = 2;
    inline constexpr int plexMedium = 3;
    inline constexpr int plexSemiBold = 4;
    inline constexpr int monoSemiBold = 5;
}

namespace ink
{
    // The role colours are the values of the first three inks, not references to the tokens.
    inline constexpr juce::uint32 primary = 0xFFF2F4F7u;
    inline constexpr juce::uint32 secondary = 0xFFC3C9D2u;
    inline constexpr juce::uint32 tertiary = 0xFF949DABu;
}

namespace type
{
    inline const TypeRole wordmark { face::groteskBold, 22.0f, 26.0f, -0.01f, juce::Colour (ink::primary), false };
    inline const TypeRole title    { face::plexMedium, 14.0f, 18.0f, 0.0f, juce::Colour (ink::primary), false };
    inline const TypeRole label    { face::plexRegular, 11.5f, 14.0f, 0.0f, juce::Colour (ink::secondary), false };
    inline const TypeRole hint     { face::plexRegular, 11.0f, 14.0f, 0.0f, juce::Colour (ink::tertiary), false };
    inline const TypeRole nav      { face::plexSemiBold, 11.0f, 14.0f, 0.1f, juce::Colour (ink::secondary), true };
    inline const TypeRole section  { face::plexSemiBold, 10.5f, 14.0f, 0.12f, juce::Colour (ink::tertiary), true };
    inline const TypeRole unit     { face::plexMedium, 10.0f, 12.0f, 0.04f, juce::Colour (ink::tertiary), false };
    inline const TypeRole value    { face::monoSemiBold, 12.0f, 14.0f, 0.0f, juce::Colour (ink::primary), false };
    inline const TypeRole valueLg  { face::monoSemiBold, 15.0f, 18.0f, 0.0f, juce::Colour (ink::primary), false };
    inline const TypeRole axis     { face::monoSemiBold, 10.5f, 12.0f, 0.0f, juce::Colour (ink::tertiary), false };
}
} // namespace pelto::tokens

namespace pelto::controls::type
{
    using pelto::tokens::TypeRole;
    namespace face = pelto::tokens::face;
    namespace ink = pelto::tokens::ink;

    inline const TypeRole pill            { face::plexSemiBold, 10.5f, 14.0f, 0.1f, juce::Colour (ink::secondary), true };
    inline const TypeRole button          { face::plexMedium, 12.0f, 14.0f, 0.0f, juce::Colour (ink::secondary), false };
    inline const TypeRole choiceWord      { face::plexMedium, 12.0f, 14.0f, 0.0f, juce::Colour (ink::primary), false };
    inline const TypeRole choiceCode      { face::monoSemiBold, 12.0f, 14.0f, 0.0f, juce::Colour (ink::primary), false };
    inline const TypeRole segmentNav      { face::plexSemiBold, 11.0f, 14.0f, 0.08f, juce::Colour (ink::tertiary), true };
    inline const TypeRole segmentVertical { face::plexMedium, 11.0f, 14.0f, 0.02f, juce::Colour (ink::tertiary), false };
} // namespace pelto::controls::type
