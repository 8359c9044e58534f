/*
 * Pins the look's constants to literal values and checks how fonts are built from them. The first
 * tests compare colours, ramps and type roles with tables, so a deliberate design change has to be
 * made in the table as well. The font tests then follow the path from a role, through its face
 * number, to a shared typeface object, and on to a font with size and tracking applied. The tests
 * change no shared state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"

namespace
{
// Packs a colour into one number with alpha in the top byte, the form the tables use. Every
// expected value starts with FF, so a token that became translucent would fail too.
juce::uint32 argb (juce::Colour c) { return c.getARGB(); }
} // namespace

TEST (Theme, TokensHoldTheirValues)
{
    // Aliases are listed beside their bases with the same number, for example bg and groundEdge,
    // so changing a base means editing each of its rows.
    const std::pair<juce::Colour, juce::uint32> tokens[] = {
        { Theme::groundEdge, 0xFF030406u }, { Theme::groundMid, 0xFF07080Bu }, { Theme::groundLit, 0xFF0E1015u },
        { Theme::cardTop, 0xFF121419u },    { Theme::cardBot, 0xFF0D0F13u },   { Theme::raisedTop, 0xFF1B1E24u },
        { Theme::raisedBot, 0xFF15171Cu },  { Theme::lineTrack, 0xFF20232Au }, { Theme::canvasLift, 0xFF0B0D12u },
        { Theme::offArc, 0xFF2E323Bu },     { Theme::ink1, 0xFFF2F4F7u },      { Theme::ink2, 0xFFC3C9D2u },
        { Theme::ink3, 0xFF949DABu },       { Theme::ink4, 0xFF5F6670u },      { Theme::bg, 0xFF030406u },
        { Theme::bgTop, 0xFF0E1015u },      { Theme::bgMid, 0xFF07080Bu },     { Theme::bgLift, 0xFF0B0D12u },
        { Theme::panel, 0xFF0D0F13u },      { Theme::panel2, 0xFF1B1E24u },    { Theme::well, 0xFF040507u },
        { Theme::edgeHi, 0xFF2E323Bu },     { Theme::bright, 0xFFF2F4F7u },    { Theme::text, 0xFFC3C9D2u },
        { Theme::dim, 0xFF949DABu },        { Theme::accent, 0xFF54D6FFu },    { Theme::accentInk, 0xFF0A0B0Eu },
        { Theme::layerB, 0xFF9FB4D8u },     { Theme::sourceHue, 0xFF54D6FFu }, { Theme::outHue, 0xFFD8DDE5u },
        { Theme::fxHue, 0xFF54D6FFu },      { Theme::meterCalm, 0xFF4AD07Au }, { Theme::meterWarn, 0xFFE4C65Bu },
        { Theme::meterHot, 0xFFE4595Bu },
    };
    // The message gives the zero-based place in the table, counted left to right: token 25 is
    // accent.
    for (size_t i = 0; i < std::size (tokens); ++i)
        EXPECT_EQ (argb (tokens[i].first), tokens[i].second) << "token " << i;

    // The three expected numbers are in the order dark, mid, light.
    const std::pair<const HueRamp*, std::array<juce::uint32, 3>> ramps[] = {
        { &Theme::signature, { 0xFF2F8BFFu, 0xFF54D6FFu, 0xFFA6ECFFu } },
        { &Theme::outputHue, { 0xFF8E96A3u, 0xFFD8DDE5u, 0xFFFFFFFFu } },
        { &Theme::layerBHue, { 0xFF6F86B3u, 0xFF9FB4D8u, 0xFFCFDBEFu } },
    };
    for (const auto& [ramp, values] : ramps)
    {
        EXPECT_EQ (argb (ramp->dark), values[0]);
        EXPECT_EQ (argb (ramp->mid), values[1]);
        EXPECT_EQ (argb (ramp->light), values[2]);
    }
}

// Holds no literals, so it survives a change of palette but fails if an alias drifts from its
// base. Some links form chains: fxHue equals accent, which equals signature.mid, so recolouring
// that ramp has to move all three.
TEST (Theme, AliasesFollowTheirBase)
{
    EXPECT_EQ (Theme::bg, Theme::groundEdge);
    EXPECT_EQ (Theme::bgTop, Theme::groundLit);
    EXPECT_EQ (Theme::bgMid, Theme::groundMid);
    EXPECT_EQ (Theme::bright, Theme::ink1);
    EXPECT_EQ (Theme::text, Theme::ink2);
    EXPECT_EQ (Theme::dim, Theme::ink3);
    EXPECT_EQ (Theme::accent, Theme::signature.mid);
    EXPECT_EQ (Theme::sourceHue, Theme::accent);
    EXPECT_EQ (Theme::fxHue, Theme::accent);
    EXPECT_EQ (Theme::layerB, Theme::layerBHue.mid);
    EXPECT_EQ (Theme::outHue, Theme::outputHue.mid);
}

TEST (TypeRoles, MatchTheirStyles)
{
    using namespace pelto::tokens;
    struct Row
    {
        const TypeRole* role;
        // A number resolved by Fonts::face; the mapping is checked in
        // FacesAreEmbeddedAndCreatedOnce. For example, 5 is the monospaced face and 3 is Plex
        // Medium.
        int face;
        // Size and line height are absolute, but tracking is a fraction of the font height: 0.1 at
        // size 11 adds 1.1 to each letter, and the wordmark's -0.01 at 22 draws its letters closer
        // by 0.22.
        float size, lineHeight, tracking;
        juce::uint32 colour;
        bool upper;
    };
    const Row rows[] = {
        { &type::wordmark, 0, 22.0f, 26.0f, -0.01f, 0xFFF2F4F7u, false },
        { &type::title, 3, 14.0f, 18.0f, 0.0f, 0xFFF2F4F7u, false },
        { &type::label, 2, 11.5f, 14.0f, 0.0f, 0xFFC3C9D2u, false },
        { &type::hint, 2, 11.0f, 14.0f, 0.0f, 0xFF949DABu, false },
        { &type::nav, 4, 11.0f, 14.0f, 0.1f, 0xFFC3C9D2u, true },
        { &type::section, 4, 10.5f, 14.0f, 0.12f, 0xFF949DABu, true },
        { &type::unit, 3, 10.0f, 12.0f, 0.04f, 0xFF949DABu, false },
        { &type::value, 5, 12.0f, 14.0f, 0.0f, 0xFFF2F4F7u, false },
        { &type::valueLg, 5, 15.0f, 18.0f, 0.0f, 0xFFF2F4F7u, false },
        { &type::axis, 5, 10.5f, 12.0f, 0.0f, 0xFF949DABu, false },
        { &pelto::controls::type::pill, 4, 10.5f, 14.0f, 0.1f, 0xFFC3C9D2u, true },
        { &pelto::controls::type::button, 3, 12.0f, 14.0f, 0.0f, 0xFFC3C9D2u, false },
        { &pelto::controls::type::choiceWord, 3, 12.0f, 14.0f, 0.0f, 0xFFF2F4F7u, false },
        { &pelto::controls::type::choiceCode, 5, 12.0f, 14.0f, 0.0f, 0xFFF2F4F7u, false },
        { &pelto::controls::type::segmentNav, 4, 11.0f, 14.0f, 0.08f, 0xFF949DABu, true },
        { &pelto::controls::type::segmentVertical, 3, 11.0f, 14.0f, 0.02f, 0xFF949DABu, false },
    };
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& r = rows[i];
        // These checks do not stop the test, so one run reports every differing field, each with
        // its row index.
        EXPECT_EQ (r.role->face, r.face) << i;
        EXPECT_FLOAT_EQ (r.role->size, r.size) << i;
        EXPECT_FLOAT_EQ (r.role->lineHeight, r.lineHeight) << i;
        EXPECT_FLOAT_EQ (r.role->tracking, r.tracking) << i;
        EXPECT_EQ (r.role->colour.getARGB(), r.colour) << i;
        EXPECT_EQ (r.role->upper, r.upper) << i;
    }
}

TEST (Fonts, FacesAreEmbeddedAndCreatedOnce)
{
    const auto& faces = Fonts::faces();
    // Compares addresses, not contents: both calls must return the same object. The later tests
    // depend on this when they compare typeface pointers.
    EXPECT_EQ (&faces, &Fonts::faces());

    const std::pair<juce::Typeface::Ptr, const char*> expected[] = {
        { faces.plexRegular, "IBM Plex Sans" },     { faces.plexMedium, "IBM Plex Sans" },
        { faces.plexSemiBold, "IBM Plex Sans" },    { faces.monoSemiBold, "JetBrains Mono" },
        { faces.groteskBold, "Space Grotesk" },     { faces.groteskMedium, "Space Grotesk" },
    };
    for (const auto& [face, family] : expected)
    {
        // Must be an ASSERT, since the next line dereferences the pointer and only a fatal failure
        // leaves the test first.
        ASSERT_NE (face, nullptr) << family;
        EXPECT_TRUE (face->getName().startsWith (family)) << face->getName();
    }

    // Six distinct typefaces, and the weights are what their members say.
    EXPECT_TRUE ((faces.plexRegular->getName() + faces.plexRegular->getStyle()).containsIgnoreCase ("Regular"));
    // The weight may be reported in the typeface's name or in its style, so the two are joined
    // before searching.
    EXPECT_TRUE ((faces.plexMedium->getName() + faces.plexMedium->getStyle()).containsIgnoreCase ("Medium"));
    EXPECT_TRUE ((faces.plexSemiBold->getName() + faces.plexSemiBold->getStyle()).containsIgnoreCase ("SemiBold"));
    EXPECT_TRUE ((faces.monoSemiBold->getName() + faces.monoSemiBold->getStyle()).containsIgnoreCase ("SemiBold"));
    EXPECT_TRUE ((faces.groteskBold->getName() + faces.groteskBold->getStyle()).containsIgnoreCase ("Bold"));
    EXPECT_TRUE ((faces.groteskMedium->getName() + faces.groteskMedium->getStyle()).containsIgnoreCase ("Medium"));

    // Face numbers map onto members; anything else is Plex Regular.
    const juce::Typeface::Ptr byNumber[] = { faces.groteskBold, faces.groteskMedium, faces.plexRegular,
                                             faces.plexMedium, faces.plexSemiBold, faces.monoSemiBold };
    // Typeface pointers are equal only when they refer to the same object, so this also shows that
    // face() hands out the shared members and does not load new copies. The two calls after the
    // loop try the numbers just outside 0 to 5, one on each side.
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (Fonts::face (n), byNumber[n]) << n;
    EXPECT_EQ (Fonts::face (6), faces.plexRegular);
    EXPECT_EQ (Fonts::face (-1), faces.plexRegular);
}

TEST (Fonts, ForRoleAppliesFaceSizeAndTracking)
{
    using namespace pelto::tokens;
    const auto& faces = Fonts::faces();

    // A positive second argument replaces the role's own size, here 12.5 in place of 11.5.
    const auto label = Fonts::forRole (type::label, 12.5f);
    EXPECT_EQ (label.getTypefacePtr(), faces.plexRegular);
    EXPECT_FLOAT_EQ (label.getHeight(), 12.5f);
    EXPECT_FLOAT_EQ (label.getExtraKerningFactor(), 0.0f);

    // A size of zero falls back to the role's own, which is 11 for nav.
    const auto nav = Fonts::forRole (type::nav, 0.0f);
    EXPECT_EQ (nav.getTypefacePtr(), faces.plexSemiBold);
    EXPECT_FLOAT_EQ (nav.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (nav.getExtraKerningFactor(), 0.1f);

    // Negative sizes fall back in the same way as zero, so no caller can get a font of zero or
    // negative height.
    for (float size : { 0.0f, -3.0f })
        EXPECT_FLOAT_EQ (Fonts::forRole (type::section, size).getHeight(), 10.5f) << size;

    // The override changes the height alone. Tracking stays a factor of 0.12, so the added spacing
    // grows with the text, from 1.26 at 10.5 to 1.8 at 15.
    const auto big = Fonts::forRole (type::section, 15.0f);
    EXPECT_FLOAT_EQ (big.getHeight(), 15.0f);
    EXPECT_EQ (big.getTypefacePtr(), faces.plexSemiBold);
    EXPECT_FLOAT_EQ (big.getExtraKerningFactor(), 0.12f);

    // Works on a copy, so the shared role keeps its face number while the copy is given
    // out-of-range ones.
    auto odd = type::label;
    for (int n : { 6, -1 })
    {
        odd.face = n;
        EXPECT_EQ (Fonts::forRole (odd).getTypefacePtr(), faces.plexRegular) << n;
    }

    // These two roles agree on face, size and tracking, so the fonts built from them must compare
    // equal even though the roles are separate objects.
    const auto code = Fonts::forRole (pelto::controls::type::choiceCode, 0.0f);
    const auto value = Fonts::forRole (type::value, 0.0f);
    EXPECT_EQ (code, value);
    EXPECT_EQ (code.getTypefacePtr(), faces.monoSemiBold);
    EXPECT_FLOAT_EQ (code.getHeight(), 12.0f);

    // The face really is the embedded one: a monospaced face gives every digit the same advance.
    EXPECT_FLOAT_EQ (value.getStringWidthFloat ("iiii"), value.getStringWidthFloat ("MMMM"));
    // The counterpart of the check above: in a proportional face M is wider than i, which shows
    // that the measurement can tell the two kinds of face apart.
    EXPECT_GT (Fonts::forRole (type::label).getStringWidthFloat ("MMMM"),
               Fonts::forRole (type::label).getStringWidthFloat ("iiii"));

    // Tracking widens the text.
    auto untracked = type::nav;
    // Only the tracking differs from nav, so any difference in width comes from it: ten letters at
    // 0.1 of 11 make about 11 pixels.
    untracked.tracking = 0.0f;
    EXPECT_GT (nav.getStringWidthFloat ("NAVIGATION"), Fonts::forRole (untracked).getStringWidthFloat ("NAVIGATION"));
}
