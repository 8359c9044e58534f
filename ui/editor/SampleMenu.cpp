/*
 * Builds the sample menu from a list of file names and translates the chosen id back. A factory
 * sample's id is its list position plus one, so choiceFor needs the same list, in the same order,
 * as build had.
 */
#include "ui/editor/SampleMenu.h"

namespace koband::editor::sampleMenu
{
// With more than three words, the first and the last two are dropped: "X Soft Kick 01 C.wav" gives
// "Soft Kick". Shorter names are kept whole.
juce::String kindWords (const juce::String& fileName)
{
    const auto base = fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
    juce::StringArray words;
    words.addTokens (base, " ", {});
    words.removeEmptyStrings();
    if (words.size() > 3)
    {
        words.remove (0);
        words.removeRange (words.size() - 2, 2);
    }
    return words.joinIntoString (" ");
}

MenuModel build (const juce::StringArray& names, const juce::String& currentSampleName)
{
    MenuModel model;
    juce::String previousKind;
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        const auto kind = kindWords (name);
        // Compares with the previous name only, so a kind that is scattered through the list gets
        // a header each time it returns.
        if (i == 0 || kind != previousKind)
            model.push_back (MenuItem::sectionHeader (kind + "s"));
        previousKind = kind;

        const auto base = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
        // Ids start at 1 because JUCE reports 0 for a dismissed menu.
        model.push_back (MenuItem::entry (i + 1, base, true, name == currentSampleName));
    }

    model.push_back (MenuItem::separator());
    model.push_back (MenuItem::entry (browseId, "Browse for your own sample..."));
    model.push_back (MenuItem::entry (clearId, "Clear the sample", currentSampleName.isNotEmpty()));
    return model;
}

Choice choiceFor (int result, const juce::StringArray& names)
{
    if (result == clearId)
        return { Choice::Kind::clear, {} };
    if (result == browseId)
        return { Choice::Kind::browse, {} };
    if (result >= 1 && result <= names.size())
        return { Choice::Kind::factory, names[result - 1] };
    return {};
}

bool isSampleFile (const juce::File& file)
{
    // Looks at the extension alone, ignoring case, and does not open the file.
    return file.hasFileExtension ("wav;aif;aiff;flac;ogg;mp3;m4a");
}
} // namespace koband::editor::sampleMenu
