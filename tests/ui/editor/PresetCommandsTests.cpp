/*
 * Runs the preset commands against a real processor and real files, without an editor window: the
 * save menu, saving from the prompt, showing the folder, favourites, and stepping through presets
 * with undo. Commands report failure as text, and an empty text means success, so the tests
 * compare both the message and what is left on disk. Samples load in the background, so a test
 * waits for the loader after each load, step or undo that may change the sample, before it reads
 * the result.
 */
#include "EditorTestSupport.h"
#include "support/FileSizeLimit.h"
#include "ui/editor/PresetCommands.h"
#include "ui/editor/UndoCommands.h"
#include "ui/views/RenderToWav.h"

using namespace koband::editor;
namespace pc = koband::editor::presetCommands;

namespace
{
class PresetCommandsFixture : public editortest::ProcessorFixture
{
protected:
    PresetManager& presets() { return processor->presetManager; }

    // Looks in the presets folder itself and not in folders below it, so the count grows by one
    // for each new preset and stays the same when one is overwritten.
    int userFileCount() { return presets().presetsFolder.getNumberOfChildFiles (juce::File::findFiles, "*.xml"); }
};
} // namespace

TEST_F (PresetCommandsFixture, SaveMenuOffersResetOnlyWhileADefaultExists)
{
    auto model = pc::saveMenu (false);
    const char* texts[] = { "Save preset as...", "Save as default for new instances", "Reset the default to Init",
                            "Show presets folder" };
    // Ids start at 1 and the texts at 0, hence the id - 1. Id 3, the reset, is listed but disabled
    // while no default exists.
    for (int id = 1; id <= 4; ++id)
    {
        ASSERT_NE (findItem (model, id), nullptr);
        EXPECT_EQ (findItem (model, id)->text, texts[id - 1]);
        EXPECT_FALSE (findItem (model, id)->ticked);
        EXPECT_EQ (findItem (model, id)->enabled, id != 3);
    }
    // The separator takes a place in the model but is none of the four items, so items are looked
    // up by id and not by position.
    EXPECT_EQ (model[3].kind, MenuItem::Kind::separator);

    EXPECT_TRUE (pc::saveAsDefault (*processor).isEmpty());
    EXPECT_TRUE (findItem (pc::saveMenu (presets().defaultPresetFile().existsAsFile()), 3)->enabled);
    EXPECT_EQ (presets().currentName(), "Init") << "saving the default does not rename the sound";
}

TEST_F (PresetCommandsFixture, PromptSavesUnderTheCleanedNameAndRefusesNamesItCannotTake)
{
    EXPECT_EQ (pc::promptInitialName (presets()), "") << "Init offers an empty field";
    const auto& factory = koband::presets::factory();
    ASSERT_EQ (factory[0].name, "Init");
    const auto factoryName = factory[100].name;

    struct Case
    {
        int button;
        juce::String typed;
        bool saved;
        juce::String name;    // saved under
        juce::String problem; // what the prompt says when it stays
    };
    // The rows run in order on one processor and one folder, so later rows see the presets saved
    // by earlier ones. Cleaning drops the characters a file name cannot hold and trims the ends,
    // but leaves inner spaces: " Bright / Hat: 2? " loses the slash, colon and question mark and
    // keeps both spaces that stood around the slash.
    const Case cases[] = {
        { 0, "Bright", false, "", "" }, // Cancel or escape: the prompt closes
        { 1, "   ", false, "", "Type a name for the preset." },
        { 1, "", false, "", "Type a name for the preset." },
        { 1, " /:? ", false, "", "\"/:?\" has no characters that a file name can hold. Please choose another name." },
        { 1, "  " + factoryName + " ", false, "",
          "\"" + factoryName + "\" is the name of a factory preset. Please choose another name." },
        { 1, "Init", false, "", "\"Init\" is the name of a factory preset. Please choose another name." },
        // In another case it would be listed beside the factory preset as a second one that reads the same.
        { 1, "init", false, "", "\"Init\" is the name of a factory preset. Please choose another name." },
        { 1, " iNiT ", false, "", "\"Init\" is the name of a factory preset. Please choose another name." },
        { 1, factoryName.toUpperCase(), false, "",
          "\"" + factoryName + "\" is the name of a factory preset. Please choose another name." },
        { 1, " Bright / Hat: 2? ", true, "Bright  Hat 2", "" },
        { 1, "Plain", true, "Plain", "" },
        { 1, "plain", true, "plain", "" }, // user presets are told apart by case, as their files are
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto nameBefore = presets().currentName();
        const int filesBefore = userFileCount();
        const auto outcome = pc::saveFromPrompt (*processor, c.button, c.typed);
        EXPECT_EQ (outcome.saved, c.saved);
        // The prompt stays exactly when there is a problem to show. Cancel is the case where
        // nothing is saved and the prompt closes all the same.
        EXPECT_EQ (outcome.keepPrompt, c.problem.isNotEmpty());
        EXPECT_EQ (outcome.problem, c.problem);
        // Asked after the save, so for the saved rows this also shows that a name now taken by a
        // user preset is still allowed.
        EXPECT_EQ (pc::nameProblem (presets(), c.typed), c.button == 1 ? c.problem : juce::String());
        // "Plain" and "plain" have to end up in two files for the last row to add one.
        EXPECT_EQ (userFileCount(), filesBefore + (c.saved ? 1 : 0));
        if (c.saved)
        {
            EXPECT_EQ (outcome.name, c.name);
            EXPECT_EQ (presets().currentName(), c.name) << "the saved preset is the current one";
            EXPECT_TRUE (presets().userPresetFile (c.name).existsAsFile());
        }
        else
        {
            EXPECT_EQ (presets().currentName(), nameBefore) << "nothing saved, nothing renamed";
        }
    }
    EXPECT_EQ (pc::promptInitialName (presets()), "plain");

    // The same name again replaces the file without a question.
    setReal ("drive", 33.0f);
    EXPECT_TRUE (pc::saveFromPrompt (*processor, 1, "Plain").saved);
    // Still the three from the table: "Bright  Hat 2", "Plain" and "plain".
    EXPECT_EQ (userFileCount(), 3);
    EXPECT_TRUE (presets().userPresetFile ("Plain").loadFileAsString().contains ("drive"));

    // A preset file saved under a factory name before such names were refused stays the user's own: it can be
    // saved over (the list gains nothing), while other spellings of the name are still refused.
    ASSERT_TRUE (presets().writeState (presets().userPresetFile ("init"), "init", {}));
    const auto refused = "\"Init\" is the name of a factory preset. Please choose another name.";
    // The file "init" excuses its exact spelling alone, so "INIT" is refused even though that file
    // exists.
    EXPECT_EQ (pc::nameProblem (presets(), "INIT"), refused);
    setReal ("drive", 44.0f);
    const auto outcome = pc::saveFromPrompt (*processor, 1, "init");
    EXPECT_TRUE (outcome.saved) << outcome.problem;
    EXPECT_EQ (presets().currentName(), "init");
    // The three from before and the "init" file written above; saving over it adds none.
    EXPECT_EQ (userFileCount(), 4);
    // The quote before 44 ties the match to the start of an attribute's value, which shows that
    // the new drive setting reached the file.
    EXPECT_TRUE (presets().userPresetFile ("init").loadFileAsString().contains ("\"44"));
    EXPECT_EQ (pc::nameProblem (presets(), "Init"), refused);
}

TEST_F (PresetCommandsFixture, AFailedSaveSaysWhyKeepsThePromptAndTheName)
{
    // A name that no save below uses, so a failed save that renamed the sound would show.
    presets().markLoaded ("Before");

    // A name with nothing a file name can hold.
    auto outcome = pc::saveFromPrompt (*processor, 1, "///");
    EXPECT_FALSE (outcome.saved);
    EXPECT_TRUE (outcome.keepPrompt);
    EXPECT_TRUE (outcome.problem.contains ("another name")) << outcome.problem;

    // A presets folder that cannot be made: a file stands where it should be.
    ASSERT_TRUE (presets().appFolder.createDirectory());
    // The parent folder has to exist first, or this blocking file could not be written.
    ASSERT_TRUE (presets().presetsFolder.replaceWithText ("not a folder"));
    outcome = pc::saveFromPrompt (*processor, 1, "Keeper");
    EXPECT_FALSE (outcome.saved);
    EXPECT_TRUE (outcome.keepPrompt);
    EXPECT_TRUE (outcome.problem.contains (presets().presetsFolder.getFullPathName())) << outcome.problem;
    EXPECT_EQ (presets().currentName(), "Before") << "a failed save does not rename the sound";

    // A full disk.
    ASSERT_TRUE (presets().presetsFolder.deleteFile());
    // The blocking file had to go first. With a real folder in place, the next failure can come
    // from the writing and not from making the folder.
    ASSERT_TRUE (presets().presetsFolder.createDirectory());
    {
        // The inner block ends the limit right after the save, so the checks that follow run
        // without it.
        testsupport::ScopedFileSizeLimit limit (16);
        outcome = pc::saveFromPrompt (*processor, 1, "Keeper");
    }
    EXPECT_FALSE (outcome.saved);
    EXPECT_TRUE (outcome.keepPrompt);
    EXPECT_TRUE (outcome.problem.contains ("could not be written")) << outcome.problem;
    // A write that fails part way must not leave a file that would be listed as a preset.
    EXPECT_FALSE (presets().userPresetFile ("Keeper").existsAsFile());
    EXPECT_EQ (presets().currentName(), "Before");

    // Saving the default into a data folder that cannot be made says why too.
    ASSERT_TRUE (presets().appFolder.deleteRecursively());
    // Now the data folder itself is blocked, one level above the presets folder, because the
    // default is saved there.
    ASSERT_TRUE (presets().appFolder.replaceWithText ("in the way"));
    EXPECT_TRUE (pc::saveAsDefault (*processor).contains ("could not be created"));
    presets().appFolder.deleteFile();
}

TEST_F (PresetCommandsFixture, ShowPresetsFolderMakesItAndHandsItToTheFileBrowser)
{
    juce::File shown;
    auto& opener = koband::renders::folderOpener();
    // The opener is held by reference and the replacement captures a local variable, so the old
    // one is kept here and put back before the test ends.
    const auto saved = opener;
    opener = [&] (const juce::File& folder) { shown = folder; };
    pc::showPresetsFolder (presets());
    opener = saved;

    EXPECT_EQ (shown, presets().presetsFolder);
    EXPECT_TRUE (shown.isDirectory());
}

TEST_F (PresetCommandsFixture, FavouritesToggledTwiceRestoreTheFile)
{
    ASSERT_TRUE (presets().appFolder.createDirectory());
    const auto file = presets().appFolder.getChildFile ("Favourites.txt");
    // A Windows line ending and no line break at the end: toggling twice has to preserve both, not
    // just the names.
    ASSERT_TRUE (file.replaceWithText ("Core Hat\r\nOther"));
    const auto original = file.loadFileAsString();

    presets().toggleFavourite ("New One");
    EXPECT_TRUE (presets().isFavourite ("New One"));
    presets().toggleFavourite ("New One");
    EXPECT_FALSE (presets().isFavourite ("New One"));
    EXPECT_EQ (file.loadFileAsString(), original);
}

TEST_F (PresetCommandsFixture, NextPresetAndItsUndoBringBackTheSoundAndTheSample)
{
    const auto mine = writeSample ("Mine.wav");
    processor->requestSampleLoad (mine, false);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    // Clears the steps recorded so far, so that the two undos below meet just the edit and the
    // preset step.
    processor->undoManager.clearUndoHistory();

    // An edit that the tree has not recorded yet, then at once the next preset.
    processor->undoManager.beginNewTransaction();
    setReal ("drive", 44.0f);
    // Taken after the edit and before the step, so the first undo must return to drive at 44 and
    // not to the value before the edit.
    const auto beforeStep = editortest::valuesOf (*processor);
    pc::stepPreset (*processor, 1);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    const auto stepped = presets().currentName();
    EXPECT_NE (stepped, "Init");

    undoLastStep (*processor);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_TRUE (editortest::changedIds (beforeStep, editortest::valuesOf (*processor)).isEmpty());
    EXPECT_EQ (samplePath(), mine.getFullPathName()) << "the sample before the preset is back";
    EXPECT_NEAR (real ("drive"), 44.0f, 1e-3f);

    // The second undo takes back the drive edit, which shows that the preset step did not merge
    // with it.
    undoLastStep (*processor);
    EXPECT_NE (real ("drive"), 44.0f) << "the edit was its own step";
}

TEST_F (PresetCommandsFixture, UndoOfAPresetThatHadNoSampleBeforeClearsItAgain)
{
    processor->undoManager.clearUndoHistory();
    // Step until a preset asks for a sample.
    for (int i = 0; i < 40 && samplePath().isEmpty(); ++i)
    {
        // Each round starts with no history and no sample. When the loop stops at a preset that
        // loads one, the last step is the one to undo and the state before it had no sample.
        processor->undoManager.clearUndoHistory();
        processor->clearSample ({});
        pc::stepPreset (*processor, 1);
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
    }
    // The loop gives up after 40 presets, and this tells that apart from having found one.
    ASSERT_FALSE (samplePath().isEmpty());
    undoLastStep (*processor);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_TRUE (samplePath().isEmpty());
    // Clearing the path is not enough: the loaded sample must be gone too, with no message left
    // behind.
    EXPECT_EQ (sampletest::currentOf (*processor), nullptr);
    EXPECT_TRUE (sampletest::statusOf (*processor).message.isEmpty());
}
