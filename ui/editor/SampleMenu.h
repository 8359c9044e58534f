#pragma once

#include "ui/editor/MenuModel.h"

// The sample menu that a click on the header's sample slot opens: the factory samples under a header per
// kind, then "Browse for your own sample..." and "Clear the sample"; and what each choice asks for.
namespace koband::editor::sampleMenu
{
inline constexpr int browseId = 10000;
inline constexpr int clearId = 10001;

// The kind words of a factory sample's file name: the words of its base name without the product name in
// front and the tone and number behind ("Plinq Closed Hat Bright 19.wav" gives "Closed Hat"); names of three
// words or fewer give all their words.
juce::String kindWords (const juce::String& fileName);

// The menu for these factory sample names (item i + 1 is names[i]), ticking the one whose file name is the
// current sample's; clearing is offered only while a sample is named.
MenuModel build (const juce::StringArray& names, const juce::String& currentSampleName);

struct Choice
{
    enum class Kind
    {
        nothing,
        clear,
        browse,
        factory
    };

    Kind kind = Kind::nothing;
    juce::String name; // the factory sample's file name
};

// What a menu result asks for, with the names the menu was built from.
Choice choiceFor (int result, const juce::StringArray& names);

// The patterns the sample file chooser offers.
inline const char* const filePatterns = "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.mp3;*.m4a";

// Whether a dropped or chosen file's extension is one layer B reads (letter case ignored).
bool isSampleFile (const juce::File& file);
} // namespace koband::editor::sampleMenu
