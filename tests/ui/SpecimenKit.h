#pragma once

#include <gtest/gtest.h>
#include <iostream>

#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"

// What the specimen sheets share: a type role's text, a card with its title, and writing the sheet as a PNG
// into the build folder the tests run in (build/test), where a person looks at it.
namespace specimen
{
inline void text (juce::Graphics& g, const pelto::tokens::TypeRole& r, const juce::String& s, float x, float y, float w,
                  float h, juce::Justification j = juce::Justification::centredLeft, float size = 0.0f)
{
    g.setColour (r.colour);
    g.setFont (Fonts::forRole (r, size));
    g.drawText (r.upper ? s.toUpperCase() : s, juce::Rectangle<float> (x, y, w, h), j, false);
}

inline void card (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 110), 18, { 0, 6 }).drawForRectangle (g, area.toNearestInt());
    juce::Path shape;
    shape.addRoundedRectangle (area, 12.0f);
    g.setGradientFill (juce::ColourGradient (Theme::cardTop, 0.0f, area.getY(), Theme::cardBot, 0.0f, area.getBottom(), false));
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 16));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
    text (g, pelto::tokens::type::section, title, area.getX() + 16.0f, area.getY() + 10.0f, area.getWidth() - 32.0f, 16.0f);
}

// Writes the sheet into the build folder under that name and checks that it reads back whole.
inline void writeSheet (const juce::Image& image, const juce::String& fileName)
{
    const auto buildFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
    const auto file = buildFolder.getChildFile (fileName);
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    const auto reread = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reread.isValid());
    EXPECT_EQ (reread.getWidth(), image.getWidth());
    EXPECT_EQ (reread.getHeight(), image.getHeight());
    std::cout << "specimen: " << file.getFullPathName() << std::endl;
}
} // namespace specimen
