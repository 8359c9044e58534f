/*
 * Builds fonts from the typeface data in KobandFonts. forRole asks face for a role's typeface, and
 * face picks it from the set that faces loads on first use and then keeps, so the data is parsed
 * only once.
 */
#include "ui/look/Fonts.h"

#include "KobandFonts.h"

namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    // Absent data gives a null pointer, which forRole handles.
    if (data == nullptr || size <= 0)
        return {};
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

const Fonts::Faces& Fonts::faces()
{
    // The values are matched by position, so their order must follow the members of Faces.
    static const Faces loaded {
        load (KobandFonts::IBMPlexSansRegular_ttf, KobandFonts::IBMPlexSansRegular_ttfSize),
        load (KobandFonts::IBMPlexSansMedium_ttf, KobandFonts::IBMPlexSansMedium_ttfSize),
        load (KobandFonts::IBMPlexSansSemiBold_ttf, KobandFonts::IBMPlexSansSemiBold_ttfSize),
        load (KobandFonts::JetBrainsMonoSemiBold_ttf, KobandFonts::JetBrainsMonoSemiBold_ttfSize),
        load (KobandFonts::SpaceGroteskBold_ttf, KobandFonts::SpaceGroteskBold_ttfSize),
        load (KobandFonts::SpaceGroteskMedium_ttf, KobandFonts::SpaceGroteskMedium_ttfSize),
    };
    return loaded;
}

juce::Typeface::Ptr Fonts::face (int faceNumber)
{
    const auto& f = faces();
    switch (faceNumber)
    {
        case pelto::tokens::face::groteskBold:   return f.groteskBold;
        case pelto::tokens::face::groteskMedium: return f.groteskMedium;
        case pelto::tokens::face::plexMedium:    return f.plexMedium;
        case pelto::tokens::face::plexSemiBold:  return f.plexSemiBold;
        case pelto::tokens::face::monoSemiBold:  return f.monoSemiBold;
        // Every number without a case above gets the regular face.
        default:                                 return f.plexRegular;
    }
}

juce::Font Fonts::forRole (const pelto::tokens::TypeRole& role, float size)
{
    // A size of 0 or less means the role's own size, which is what choiceFont asks for.
    const float height = size > 0.0f ? size : role.size;

    // A face that could not be created falls back to the default sans-serif rather than a null typeface.
    auto typeface = face (role.face);
    juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font (height);
    // A font made from a typeface starts at a default height, so the height is set here for both
    // branches.
    font.setHeight (height);
    font.setExtraKerningFactor (role.tracking);
    return font;
}
