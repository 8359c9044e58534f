#include "ui/editor/AppLookAndFeel.h"

namespace koband::editor
{
AppLookAndFeel::AppLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Typefaces already found for default fonts came from JUCE's own look-and-feel.
    juce::Typeface::clearTypefaceCache();
}

AppLookAndFeel::~AppLookAndFeel()
{
    // Back to JUCE's own default before this one goes, and with it the typefaces this one chose.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
} // namespace koband::editor
