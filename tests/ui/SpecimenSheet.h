#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"

// The parts every specimen sheet shares: the backdrop with the word mark, cards with a section title, texts in
// a type role, and writing the sheet into the build folder for a person to look at.
namespace specimen
{
inline void text (juce::Graphics& g, const pelto::tokens::TypeRole& r, const juce::String& s, float x, float y, float w,
                  float h, juce::Justification j = juce::Justification::centredLeft, float size = 0.0f)
{
    g.setColour (r.colour);
    g.setFont (Fonts::forRole (r, size));
    g.drawText (r.upper ? s.toUpperCase() : s, juce::Rectangle<float> (x, y, w, h), j, false);
}

inline void text (juce::Graphics& g, const pelto::tokens::TypeRole& r, const juce::String& s, juce::Rectangle<float> area,
                  juce::Justification j = juce::Justification::centredLeft, float size = 0.0f)
{
    text (g, r, s, area.getX(), area.getY(), area.getWidth(), area.getHeight(), j, size);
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

inline void caption (juce::Graphics& g, const juce::String& s, float cx, float y)
{
    text (g, pelto::tokens::type::hint, s, cx - 60.0f, y, 120.0f, 14.0f, juce::Justification::centred);
}

// The editor's backdrop with the word mark and a line saying what the sheet shows.
inline void backdrop (juce::Graphics& g, int width, int height, const juce::String& subtitle)
{
    const auto w = (float) width, h = (float) height;
    g.setGradientFill (juce::ColourGradient (Theme::bgTop, w * 0.5f, h * 0.3f, Theme::bg, 0.0f, h, true));
    g.fillAll();
    g.setColour (Theme::ink1);
    g.setFont (juce::Font (Fonts::faces().groteskBold).withHeight (30.0f).withExtraKerningFactor (-0.01f));
    g.drawText ("Plinq", 32, 20, 200, 36, juce::Justification::centredLeft, false);
    text (g, pelto::tokens::type::hint, subtitle, 140, 30, 900, 20);
}

// Writes the sheet as a PNG into the build folder (the parent of the test executable's folder) and checks it
// reads back.
inline void write (const juce::Image& image, const juce::String& fileName)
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
