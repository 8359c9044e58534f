/*
 * Checks the sample menu as plain data, without opening a popup. build() turns the list of sample
 * names and the current sample into menu items, and choiceFor() turns a picked id back into an
 * action. Both sides share one numbering: a sample's id is its index in the list plus one, while
 * browse and clear have ids of their own. The remaining tests cover the words taken from a file
 * name and the extensions accepted.
 */
#include <gtest/gtest.h>

#include "presets/FactorySamples.h"
#include "ui/editor/SampleMenu.h"

using namespace koband::editor;
namespace sm = koband::editor::sampleMenu;

TEST (SampleMenu, FactorySamplesUnderSixHeadersThenBrowseAndClear)
{
    const auto names = koband::factorySamples::names();
    ASSERT_EQ (names.size(), 125);
    const auto model = sm::build (names, {});

    struct Header
    {
        juce::String text;
        // Id of the item straight after the header, which shows where its group begins.
        int firstId;
    };
    std::vector<Header> headers;
    for (size_t i = 0; i < model.size(); ++i)
        if (model[i].kind == MenuItem::Kind::header)
            headers.push_back ({ model[i].text, model[i + 1].id });

    // Headers use up no id, so the difference between two first ids is the size of a group: 26 - 1
    // = 25 closed hats, and the ticks run from 101 to 125.
    const std::vector<std::pair<const char*, int>> expected { { "Closed Hats", 1 }, { "Crashs", 26 }, { "Open Hats", 41 },
                                                              { "Rides", 61 },      { "Shakers", 91 }, { "Ticks", 101 } };
    ASSERT_EQ (headers.size(), expected.size());
    for (size_t i = 0; i < headers.size(); ++i)
    {
        EXPECT_EQ (headers[i].text, expected[i].first);
        EXPECT_EQ (headers[i].firstId, expected[i].second);
    }

    for (int i = 0; i < names.size(); ++i)
    {
        const auto* item = findItem (model, i + 1);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->text, names[i].upToLastOccurrenceOf (".", false, false));
        EXPECT_FALSE (item->ticked);
    }

    // The separator is third from the end, which leaves two places after it for browse and clear.
    EXPECT_EQ (model[model.size() - 3].kind, MenuItem::Kind::separator);
    EXPECT_EQ (findItem (model, sm::browseId)->text, "Browse for your own sample...");
    EXPECT_TRUE (findItem (model, sm::browseId)->enabled);
    EXPECT_EQ (findItem (model, sm::clearId)->text, "Clear the sample");
    EXPECT_FALSE (findItem (model, sm::clearId)->enabled) << "nothing to clear";
}

TEST (SampleMenu, TicksTheCurrentSampleByFileName)
{
    const auto names = koband::factorySamples::names();
    const auto model = sm::build (names, names[30]);
    // Index 30 is id 31, and no other item may carry a tick.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (findItem (model, i + 1)->ticked, i == 30);
    EXPECT_TRUE (findItem (model, sm::clearId)->enabled);
}

TEST (SampleMenu, KindWordsAndChoices)
{
    // Here the first word, the last two words and the extension go. The third name lacks that
    // first word and loses only its extension.
    EXPECT_EQ (sm::kindWords ("Plinq Closed Hat Bright 19.wav"), "Closed Hat");
    EXPECT_EQ (sm::kindWords ("Plinq Crash Dark 2.wav"), "Crash");
    EXPECT_EQ (sm::kindWords ("Tick Bright 2.wav"), "Tick Bright 2");
    EXPECT_EQ (sm::kindWords ("NoDot"), "NoDot");

    const juce::StringArray names { "a.wav", "b.wav" };
    // A dismissed JUCE popup returns 0. With two names the sample ids are 1 and 2, so 3 is one
    // past the end.
    EXPECT_EQ (sm::choiceFor (0, names).kind, sm::Choice::Kind::nothing);
    EXPECT_EQ (sm::choiceFor (-1, names).kind, sm::Choice::Kind::nothing);
    EXPECT_EQ (sm::choiceFor (3, names).kind, sm::Choice::Kind::nothing);
    EXPECT_EQ (sm::choiceFor (sm::clearId, names).kind, sm::Choice::Kind::clear);
    EXPECT_EQ (sm::choiceFor (sm::browseId, names).kind, sm::Choice::Kind::browse);
    const auto pick = sm::choiceFor (2, names);
    EXPECT_EQ (pick.kind, sm::Choice::Kind::factory);
    EXPECT_EQ (pick.name, "b.wav");
}

TEST (SampleMenu, AcceptsTheAudioExtensionsInAnyCase)
{
    // The test creates none of these files, so the answer has to come from the name. The last
    // extension decides, which rejects a.wav.txt, and a bare "wav" has no extension.
    for (const char* name : { "a.wav", "a.WAV", "a.aif", "a.aiff", "a.flac", "a.ogg", "a.mp3", "a.M4A" })
        EXPECT_TRUE (sm::isSampleFile (juce::File ("/tmp/" + juce::String (name)))) << name;
    for (const char* name : { "a.txt", "a", "a.wav.txt", "wav" })
        EXPECT_FALSE (sm::isSampleFile (juce::File ("/tmp/" + juce::String (name)))) << name;
}
