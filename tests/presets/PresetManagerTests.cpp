/*
 * Checks how presets are listed, applied, stepped through, saved and undone, using a real
 * KobandAudioProcessor and files written under the fixture's home folder. Applying or stepping
 * sets the parameters, the name and the baseline at once, but only returns the sample to use as an
 * optional File. That result is then handed to applyPresetSample: an empty optional means no
 * preset was applied and leaves the sample alone, an empty File clears it, and a path asks for a
 * load. When a factory sample cannot be supplied, the reason stays in the manager until the next
 * apply, so the two calls belong together.
 */
#include "PresetTestSupport.h"
#include "presets/ContentFolders.h"
#include "engine/SampleTestSupport.h"

#include <map>

using presettest::PresetFixture;
using presettest::ScopedEnv;

namespace
{
// Each tail is joined to the bare file name and compared with the whole status text, so rewording
// the message in the processor means changing it here too.
const char* notInstalledTail = " is in the Plinq sound library, which is not installed - the synth layer plays on its own.";
// For a preset whose A/B mix gives the synth layer no weight: without the library nothing would sound.
const char* neededToSoundTail = " is in the Plinq sound library, which is not installed - this preset needs it to sound.";

// Creates the parent folders first, because a fresh fixture has no presets folder. A failed ASSERT
// in here returns from this helper only; the calling test carries on.
void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

// Both arguments are pasted in unescaped: params must already be well-formed PARAM elements, and
// samplePath must hold no character that is special inside an XML attribute. Leaving out
// samplePath still writes the attribute, as an empty string.
juce::String presetXml (const juce::String& params, const juce::String& samplePath = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KobandPreset product=\"Plinq\" name=\"x\" samplePath=\""
           + samplePath + "\">" + params + "</KobandPreset>\n";
}
} // namespace

//==============================================================================
// Start-up

TEST_F (PresetFixture, FreshInstanceStartsAtInitWithEveryDefaultAndNoSample)
{
    EXPECT_EQ (presets().currentName(), "Init");
    for (auto* p : processor->getParameters())
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << idOf (p);

    // The baseline holds one normalised value per parameter, in the processor's parameter order,
    // even before any preset has been loaded.
    EXPECT_EQ (presets().baseline.size(), (size_t) processor->getParameters().size());
    EXPECT_EQ (processor->loadGeneration.load(), 0) << "no sample was asked for";
    EXPECT_TRUE (samplePath().isEmpty());
    EXPECT_TRUE (sampleStatus().message.isEmpty());
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (PresetFixture, NewInstanceStartsWithTheSavedDefaultUnderItsOwnName)
{
    // The default is saved from a factory preset plus one edit, so the new instance must show
    // both: tone 45 comes from the preset, drive 77 from the edit.
    ASSERT_TRUE (presets().apply (entryNamed ("Core Hat")).has_value());
    setReal ("drive", 77.0f);
    ASSERT_TRUE (presets().saveDefault ({}));
    ASSERT_TRUE (home.appFolder().getChildFile ("Default.xml").existsAsFile());

    // Has to be constructed after Default.xml is written, since the default is picked up while the
    // processor is being built.
    KobandAudioProcessor second;
    EXPECT_EQ (second.presetManager.currentName(), "Default") << "not the name the default was saved from";
    // Reads the second processor's own parameter tree and converts the normalised 0 to 1 value
    // back into the parameter's units.
    auto realOf = [&] (const char* id)
    {
        auto* p = second.apvts.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    };
    EXPECT_NEAR (realOf ("tone"), 45.0f, 1e-3f);
    EXPECT_NEAR (realOf ("drive"), 77.0f, 1e-3f);
    EXPECT_FALSE (second.undoManager.canUndo()) << "the history starts empty";
    // The generation goes up for a request that only clears the sample as well, which tells this
    // start from one without a default, where it stays 0.
    EXPECT_EQ (second.loadGeneration.load(), 1) << "a default without a sample clears the sample";
    EXPECT_TRUE (second.sampleStatus.message.isEmpty());
    EXPECT_EQ (second.presetManager.baseline.size(), (size_t) second.getParameters().size());
}

TEST_F (PresetFixture, DefaultPresetAsksForItsSampleAndAForeignDefaultIsIgnored)
{
    const auto sample = home.folder.getChildFile ("hit.wav");
    // The content need not decode: only the request is counted, and the count is already up when
    // the constructor returns, so there is no wait for the loader.
    ASSERT_TRUE (sample.replaceWithText ("not audio, but present"));
    ASSERT_TRUE (presets().saveDefault (sample.getFullPathName()));
    {
        KobandAudioProcessor withSample;
        EXPECT_EQ (withSample.loadGeneration.load(), 1) << "the default's sample is requested";
    }

    // Well-formed XML with a known id and an in-range value, but the wrong root element. If the
    // root were not checked, tone would start at 90 instead of its default.
    writeText (home.appFolder().getChildFile ("Default.xml"), "<Other><PARAM id=\"tone\" value=\"90\"/></Other>");
    KobandAudioProcessor foreign;
    EXPECT_EQ (foreign.presetManager.currentName(), "Init");
    EXPECT_EQ (foreign.apvts.getParameter ("tone")->getValue(), foreign.apvts.getParameter ("tone")->getDefaultValue());
    EXPECT_EQ (foreign.loadGeneration.load(), 0);
    EXPECT_FALSE (foreign.undoManager.canUndo());
}

TEST_F (PresetFixture, ResetDefaultDeletesOnlyTheDefaultFile)
{
    EXPECT_FALSE (presets().resetDefault()) << "nothing to delete";
    ASSERT_TRUE (presets().saveDefault ({}));
    EXPECT_TRUE (presets().resetDefault());
    // Only the file goes. The app folder stays, since it holds other things too, such as the
    // Samples folder used further down.
    EXPECT_FALSE (home.appFolder().getChildFile ("Default.xml").exists());
    EXPECT_TRUE (home.appFolder().isDirectory());
}

//==============================================================================
// Listing

TEST_F (PresetFixture, ListsFactoryPresetsThenUserFilesSortedIgnoringCase)
{
    // Covers the listing rules at once: b is written before A to show the sort, notes.txt has the
    // wrong extension, and sub/deeper.xml shows that subfolders are not searched. A leading dot
    // does not hide a file, so three of the five are listed.
    const auto folder = presets().presetsFolder;
    writeText (folder.getChildFile ("b.xml"), presetXml ({}));
    writeText (folder.getChildFile ("A.xml"), presetXml ({}));
    writeText (folder.getChildFile (".hidden.xml"), presetXml ({}));
    writeText (folder.getChildFile ("notes.txt"), "not a preset");
    writeText (folder.getChildFile ("sub/deeper.xml"), presetXml ({}));

    const auto list = presets().entries();
    const auto& factory = koband::presets::factory();
    ASSERT_EQ (list.size(), factory.size() + 3);

    for (size_t i = 0; i < factory.size(); ++i)
    {
        ASSERT_TRUE (list[i].factory);
        // The index counts within an entry's own list, not within the combined one. User entries
        // therefore start again at 0, and apply needs the factory flag to know which list the
        // index refers to.
        ASSERT_EQ (list[i].index, (int) i);
        ASSERT_EQ (list[i].name, factory[i].name);
        ASSERT_EQ (list[i].category, factory[i].category);
    }

    const juce::StringArray userNames { ".hidden", "A", "b" };
    for (int i = 0; i < 3; ++i)
    {
        const auto& e = list[factory.size() + (size_t) i];
        EXPECT_EQ (e.name, userNames[i]);
        EXPECT_EQ (e.category, "User");
        EXPECT_FALSE (e.factory);
        EXPECT_EQ (e.index, i);
    }
}

// Neither constructing the processor nor listing creates the folder, and its absence is an
// ordinary state rather than an error.
TEST_F (PresetFixture, MissingPresetsFolderListsFactoryPresetsOnly)
{
    EXPECT_FALSE (presets().presetsFolder.exists());
    EXPECT_EQ (presets().entries().size(), koband::presets::factory().size());
}

//==============================================================================
// Applying

TEST_F (PresetFixture, FactoryPresetSetsItsValuesAndEverythingElseToDefaults)
{
    // Core Hat gives no value for these two, so they would keep 80 and 1 if apply wrote only the
    // values a preset names.
    setReal ("drive", 80.0f);
    setReal ("fxSpaceOn", 1.0f);

    const auto result = presets().apply (entryNamed ("Core Hat"));
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (*result, koband::factorySamples::fileFor ("Plinq Closed Hat Warm 08.wav"));
#if PLINQ_HAS_KobandSamples
    // The path is compared in every build, but the file is expected on disk only when this macro
    // is on.
    EXPECT_TRUE (result->existsAsFile());
#endif

    // Values are in each parameter's own units, not normalised. A parameter missing from this map
    // must sit exactly at its default, so a change to the factory preset has to be repeated here.
    const std::map<juce::String, float> expected { { "tone", 45 }, { "decay", 70 }, { "toneFilter", 7500 },
                                                   { "metallicSpread", 60 }, { "noiseColor", 55 }, { "output", -6 },
                                                   { "smpLevel", -4 }, { "smpHighPass", 400 }, { "smpDecay", 90 } };
    for (auto* p : processor->getParameters())
    {
        const auto id = idOf (p);
        // Excluded parameters keep whatever the user had, so a preset makes no promise about their
        // value.
        if (PresetManager::isExcluded (id))
            continue;
        if (auto it = expected.find (id); it != expected.end())
            EXPECT_NEAR (real (id), it->second, 1e-3f) << id;
        else
            EXPECT_EQ (p->getValue(), p->getDefaultValue()) << id;
    }

    EXPECT_EQ (presets().currentName(), "Core Hat");
    EXPECT_TRUE (presets().missingContent.isEmpty());
    ASSERT_EQ (presets().baseline.size(), (size_t) processor->getParameters().size());
    for (int i = 0; i < processor->getParameters().size(); ++i)
        EXPECT_EQ (presets().baseline[(size_t) i], processor->getParameters()[i]->getValue());
}

TEST_F (PresetFixture, InitResetsEverythingAndClearsTheSampleWithoutMessage)
{
    ASSERT_TRUE (presets().apply (entryNamed ("Dark Closed")).has_value());
    // Gives the processor a sample to lose; without it the checks after applyPresetSample would
    // pass even if nothing were cleared.
    publishFakeSample (home.folder.getChildFile ("old.wav").getFullPathName());

    const auto result = presets().apply ({ "Init", "Basics", true, 0 });
    ASSERT_TRUE (result.has_value());
    // The optional has a value and that value is an empty File: the preset was applied and has no
    // sample. This differs from std::nullopt, where nothing was applied.
    EXPECT_EQ (*result, juce::File());
    for (auto* p : processor->getParameters())
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << idOf (p);
    EXPECT_EQ (presets().currentName(), "Init");

    processor->applyPresetSample (result);
    EXPECT_FALSE (hasSample());
    EXPECT_TRUE (samplePath().isEmpty());
    EXPECT_TRUE (sampleStatus().message.isEmpty());
    EXPECT_FALSE (sampleStatus().isError);
}

TEST_F (PresetFixture, EntriesOutsideTheListChangeNothing)
{
    setReal ("tone", 12.0f);
    // Just below the factory list, just past its end, and far outside. The user entry has index 0,
    // yet there is no presets folder, so that index is out of range as well.
    for (int index : { -1, (int) koband::presets::factory().size(), 100000 })
    {
        EXPECT_FALSE (presets().apply ({ "x", "y", true, index }).has_value()) << index;
        EXPECT_FALSE (presets().apply ({ "no such file", "User", false, 0 }).has_value());
    }
    EXPECT_NEAR (real ("tone"), 12.0f, 1e-3f);
    EXPECT_EQ (presets().currentName(), "Init");
    EXPECT_FALSE (processor->undoManager.canUndo());

    // A missing presets folder and an unknown name both leave the sample alone.
    const auto generation = processor->loadGeneration.load();
    processor->applyPresetSample (std::nullopt);
    // An unchanged generation shows that no request was made at all; a request to clear would have
    // raised it.
    EXPECT_EQ (processor->loadGeneration.load(), generation);
}

TEST_F (PresetFixture, ExcludedParametersKeepTheUsersSettingsThroughEveryOperation)
{
    // The second group holds near misses: keyTracking begins with keyTrack, and output shares its
    // first letters with outClipOn, so a loose prefix test would exclude too much.
    for (const char* id : { "outClipOn", "outClipMode", "keyTrack" })
        EXPECT_TRUE (PresetManager::isExcluded (id)) << id;
    for (const char* id : { "output", "keyTracking", "tone", "smpLevel" })
        EXPECT_FALSE (PresetManager::isExcluded (id)) << id;

    // Each value is the opposite of what the setReal calls and the file below try to write, so any
    // write that got through would show.
    setReal ("outClipOn", 0.0f);
    setReal ("outClipMode", 1.0f);
    setReal ("keyTrack", 1.0f);
    auto expectUntouched = [this] (const char* after)
    {
        EXPECT_EQ (real ("outClipOn"), 0.0f) << after;
        EXPECT_EQ (real ("outClipMode"), 1.0f) << after;
        EXPECT_EQ (real ("keyTrack"), 1.0f) << after;
    };

    presets().apply (entryNamed ("Core Hat"));
    expectUntouched ("apply");
    presets().step (1);
    presets().step (-1);
    expectUntouched ("step");
    presets().resetToDefaults();
    expectUntouched ("resetToDefaults");
    // The manager's setReal refuses these ids, while the fixture's setReal used above does change
    // them.
    presets().setReal ("outClipOn", 1.0f);
    presets().setReal ("outClipMode", 0.0f);
    presets().setReal ("keyTrack", 0.0f);
    expectUntouched ("setReal");

    const auto file = home.folder.getChildFile ("guard.xml");
    writeText (file, presetXml ("<PARAM id=\"outClipOn\" value=\"1\"/><PARAM id=\"outClipMode\" value=\"0\"/>"
                                "<PARAM id=\"keyTrack\" value=\"0\"/>"));
    ASSERT_TRUE (presets().loadUserFile (file, "guard").has_value());
    expectUntouched ("loadUserFile");
}

TEST_F (PresetFixture, SetRealClampsSnapsAndIgnoresWhatItCannotSet)
{
    // Out-of-range numbers stop at the nearest end (1000 gives 100, -5 gives 0), and the rest snap
    // to the nearest legal step: 7500.4 becomes 7500, choice 0.7 becomes 1, and 99 ends on the
    // last division, 17.
    presets().setReal ("tone", 1000.0f);
    EXPECT_EQ (real ("tone"), 100.0f);
    presets().setReal ("tone", -5.0f);
    EXPECT_EQ (real ("tone"), 0.0f);
    presets().setReal ("toneFilter", 7500.4f);
    EXPECT_NEAR (real ("toneFilter"), 7500.0f, 1e-2f);
    presets().setReal ("metalBank", 0.7f);
    EXPECT_EQ (real ("metalBank"), 1.0f);
    presets().setReal ("fxRelayDivision", 99.0f);
    EXPECT_EQ (real ("fxRelayDivision"), 17.0f);

    // Snapshot of every parameter, so that a write landing on the wrong one is noticed too.
    std::vector<float> before;
    for (auto* p : processor->getParameters())
        before.push_back (p->getValue());
    presets().setReal ("noSuchParameter", 1.0f);
    presets().setReal ("tone", std::numeric_limits<float>::quiet_NaN());
    // Infinity is ignored rather than clamped: decay keeps its value instead of jumping to the top
    // of its range, as tone did for 1000.
    presets().setReal ("decay", std::numeric_limits<float>::infinity());
    for (int i = 0; i < processor->getParameters().size(); ++i)
        EXPECT_EQ (processor->getParameters()[i]->getValue(), before[(size_t) i]) << idOf (processor->getParameters()[i]);
}

TEST_F (PresetFixture, BaselineHoldsEveryParameterAtMarkLoaded)
{
    // This parameter is excluded from presets but still belongs in the baseline, which records the
    // state of everything and not just what a preset may set.
    setReal ("outClipOn", 0.0f);
    setReal ("tone", 70.0f);
    presets().markLoaded ("Mine");
    EXPECT_EQ (presets().currentName(), "Mine");
    // The total is the sum of the dice group counts further down, 48 + 13 + 6 + 28 = 95. Adding a
    // parameter means updating both places.
    ASSERT_EQ (presets().baseline.size(), 95u);
    for (int i = 0; i < processor->getParameters().size(); ++i)
        EXPECT_EQ (presets().baseline[(size_t) i], processor->getParameters()[i]->getValue());
    EXPECT_FALSE (processor->undoManager.canUndo()) << "the name is not an undoable change";
}

//==============================================================================
// Undo

TEST_F (PresetFixture, UndoRightAfterALoadRevertsTheLoadAndNothingElse)
{
    const auto user = presets().presetsFolder.getChildFile ("Mine.xml");
    writeText (user, presetXml ("<PARAM id=\"tone\" value=\"5\"/><PARAM id=\"decay\" value=\"300\"/>"));

    // Runs the same steps for a factory preset and a user file, since both kinds of load must
    // leave the same history.
    for (const juce::String name : { "Core Hat", "Mine" })
    {
        SCOPED_TRACE (name.toStdString());
        // Starts each round from defaults with an empty history, so the two undo calls below can
        // only meet the edit and the load.
        presets().apply ({ "Init", "Basics", true, 0 });
        processor->undoManager.clearUndoHistory();

        // An edit that the tree has not yet written into the undo history (its timer has not run).
        processor->undoManager.beginNewTransaction();
        setReal ("tone", 80.0f);
        setReal ("drive", 33.0f);

        // The load has to store the pending edit as a step of its own before opening "Load
        // preset". If both shared one transaction, the first undo would take tone back to 40
        // instead of 80.
        ASSERT_TRUE (presets().apply (entryNamed (name)).has_value());
        EXPECT_EQ (processor->undoManager.getUndoDescription(), "Load preset");
        EXPECT_NE (real ("tone"), 80.0f);

        ASSERT_TRUE (processor->undoManager.undo());
        EXPECT_NEAR (real ("tone"), 80.0f, 1e-3f) << "the earlier edit survives the undo of the load";
        EXPECT_NEAR (real ("drive"), 33.0f, 1e-3f);
        // Decay was not edited, so it returns to the default 80 that Init set, from 70 after Core
        // Hat or 300 after Mine.
        EXPECT_NEAR (real ("decay"), 80.0f, 1e-3f);
        EXPECT_EQ (presets().currentName(), name) << "undo does not touch the name";

        ASSERT_TRUE (processor->undoManager.undo());
        EXPECT_NEAR (real ("tone"), 40.0f, 1e-3f) << "the edit is its own step";
        EXPECT_NEAR (real ("drive"), 15.0f, 1e-3f);
    }
}

//==============================================================================
// Stepping

TEST_F (PresetFixture, SteppingWrapsAroundInBothDirections)
{
    const auto& factory = koband::presets::factory();

    // A name found in no list counts as position 0, so +1 reaches entry 1 and -1 wraps to the last
    // entry.
    presets().markLoaded ("Dice 3");
    presets().step (1);
    EXPECT_EQ (presets().currentName(), factory[1].name) << "an unlisted name steps to entry 1";

    presets().markLoaded ("Dice 3");
    presets().step (-1);
    EXPECT_EQ (presets().currentName(), factory.back().name) << "and back to the last entry";

    presets().step (1);
    EXPECT_EQ (presets().currentName(), "Init") << "next after the last entry is the first";
    presets().step (-1);
    EXPECT_EQ (presets().currentName(), factory.back().name);
    // Wraps by more than one place: from the last of n entries, n - 1 + 3 taken modulo n is 2.
    presets().step (3);
    EXPECT_EQ (presets().currentName(), factory[2].name);

    writeText (presets().presetsFolder.getChildFile ("zz.xml"), presetXml ("<PARAM id=\"tone\" value=\"7\"/>"));
    // markLoaded sets the name without applying anything. From Init at position 0, one step back
    // now lands on the user file, because it sits behind the last factory preset.
    presets().markLoaded ("Init");
    const auto result = presets().step (-1);
    EXPECT_EQ (presets().currentName(), "zz") << "user presets follow the factory list";
    ASSERT_TRUE (result.has_value());
    EXPECT_NEAR (real ("tone"), 7.0f, 1e-3f);
    presets().step (1);
    EXPECT_EQ (presets().currentName(), "Init");
}

// A name alone cannot tell which "Core Hat" is loaded, so stepping has to depend on the entry that
// was applied.
TEST_F (PresetFixture, AUserPresetWithAFactoryNameStepsFromTheListItWasLoadedFrom)
{
    // Files saved before factory names were refused: one with a factory preset's very name, one in another case.
    const auto& factory = koband::presets::factory();
    ASSERT_EQ (factory[1].name, "Core Hat");
    // The tone values rise in sorted order (Core Hat 7, init 8, zz 9), so a user entry k places
    // into its list is recognised by tone 7 + k.
    writeText (presets().presetsFolder.getChildFile ("Core Hat.xml"), presetXml ("<PARAM id=\"tone\" value=\"7\"/>"));
    writeText (presets().presetsFolder.getChildFile ("init.xml"), presetXml ("<PARAM id=\"tone\" value=\"8\"/>"));
    writeText (presets().presetsFolder.getChildFile ("zz.xml"), presetXml ("<PARAM id=\"tone\" value=\"9\"/>"));
    const auto list = presets().entries();
    ASSERT_EQ (list.size(), factory.size() + 3);
    ASSERT_EQ (list[factory.size()].name, "Core Hat");
    ASSERT_EQ (list[factory.size() + 1].name, "init");

    struct Case
    {
        size_t from; // entry applied first
        int delta;
        size_t to;   // entry stepped to
    };
    // Index of the first user entry in the combined list; user + 1 is "init" and user + 2 is "zz".
    const size_t user = factory.size();
    const Case cases[] = {
        { 1, 1, 2 },              // the factory "Core Hat" steps among the factory presets
        { user, 1, user + 1 },    // the user's "Core Hat" among the user presets
        { user, -1, factory.size() - 1 },
        { user + 1, -1, user },   // "init" is a preset of its own beside "Init"
        { user + 2, 1, 0 },       // wrapping from the last user preset to "Init"
        { 0, -1, user + 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (list[c.from].name) + " by " + juce::String (c.delta));
        ASSERT_TRUE (presets().apply (list[c.from]).has_value());
        ASSERT_TRUE (presets().step (c.delta).has_value());
        EXPECT_EQ (presets().currentName(), list[c.to].name);
        // Where the step landed shows in the next step: from there one more step onward and back returns.
        presets().step (1);
        presets().step (-1);
        EXPECT_EQ (presets().currentName(), list[c.to].name);
        // The name check alone could be fooled. In the fourth case the step lands on the user's
        // "Core Hat"; if the manager took it for the factory one, stepping on and back would end
        // on the same name, but with tone 45 instead of 7.
        if (c.to >= user)
            EXPECT_NEAR (real ("tone"), 7.0f + (float) (c.to - user), 1e-3f) << "the user's file is the one applied";
    }
}

//==============================================================================
// Samples of factory presets

TEST_F (PresetFixture, ContentPresetsAskForTheLibraryFileOrSayItIsNotInstalled)
{
    const auto library = home.folder.getChildFile ("library");
    // Points the content root at a folder that does not exist yet, so the library counts as not
    // installed until a file is written there.
    ScopedEnv env ("KOBAND_CONTENT_DIR", library.getFullPathName());
    const juce::String content = "Samples/Real Crashes/Plinq Crash 001.wav";

    auto result = presets().apply (entryNamed ("Bright Crash 01"));
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (*result, juce::File());
    // Holds the path as the preset gives it, relative to the library's product folder, while the
    // message shows only the file name.
    EXPECT_EQ (presets().missingContent, content);
    EXPECT_EQ (presets().currentName(), "Bright Crash 01") << "the preset still counts as loaded";

    publishFakeSample (home.folder.getChildFile ("old.wav").getFullPathName());
    // An empty File by itself clears silently, as with Init. The message here comes from what the
    // last apply noted in the manager, so no other preset may be applied in between.
    processor->applyPresetSample (result);
    EXPECT_EQ (sampleStatus().message, juce::String ("Plinq Crash 001.wav") + neededToSoundTail)
        << "its A/B mix of 100 leaves the synth layer silent";
    EXPECT_TRUE (sampleStatus().isError);
    EXPECT_FALSE (hasSample());
    EXPECT_TRUE (samplePath().isEmpty());

    // A content preset that blends the synth layer in still plays it: the message says so.
    result = presets().apply (entryNamed ("Hybrid Crash 01"));
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (*result, juce::File());
    processor->applyPresetSample (result);
    EXPECT_EQ (sampleStatus().message, juce::String ("Plinq Crash 104.wav") + notInstalledTail);
    EXPECT_TRUE (sampleStatus().isError);

    // The next preset without content forgets the note.
    result = presets().apply (entryNamed ("Dark Closed"));
    EXPECT_TRUE (presets().missingContent.isEmpty());
    processor->applyPresetSample (result);
    EXPECT_TRUE (sampleStatus().message.isEmpty());

    // Installed: the file under the content root is asked for.
    const auto installed = library.getChildFile ("Plinq").getChildFile (content);
    writeText (installed, "audio");
    // The file is looked up again on each apply, so a library installed while the processor is
    // running is found without a restart.
    result = presets().apply (entryNamed ("Bright Crash 01"));
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (*result, installed);
    EXPECT_TRUE (presets().missingContent.isEmpty());
    // Taken just before the call because the earlier applyPresetSample calls may have raised the
    // count already; only the difference matters.
    const auto generation = processor->loadGeneration.load();
    processor->applyPresetSample (result);
    EXPECT_EQ (processor->loadGeneration.load(), generation + 1);
    // The loader may already have tried the stand-in file; either way the library counts as installed.
    EXPECT_FALSE (sampleStatus().message.contains ("not installed"));

    // A folder at the file's place is not an installed file.
    ASSERT_TRUE (installed.deleteFile());
    // Puts a folder at the exact path of the file, so a plain existence test would wrongly accept
    // it.
    ASSERT_TRUE (installed.createDirectory());
    result = presets().apply (entryNamed ("Bright Crash 01"));
    EXPECT_EQ (*result, juce::File());
    EXPECT_EQ (presets().missingContent, content);
}

TEST_F (PresetFixture, SampleFileForRoutesSampleAndContent)
{
    ScopedEnv env ("KOBAND_CONTENT_DIR", home.folder.getChildFile ("library").getFullPathName());
    koband::presets::FactoryPreset p;
    EXPECT_EQ (presets().sampleFileFor (p), juce::File()) << "neither: no sample";

    p.sample = "Plinq Crash Dark 01.wav";
    EXPECT_EQ (presets().sampleFileFor (p), koband::factorySamples::fileFor (p.sample));

    // Both fields are now set and the library is absent. Content takes precedence and yields no
    // file, even though the sample field alone gave one a moment ago.
    p.content = "Samples/Real Crashes/Plinq Crash 002.wav";
    EXPECT_EQ (presets().sampleFileFor (p), juce::File()) << "content never falls back to the sample";
}

TEST_F (PresetFixture, UserPresetWhoseSampleIsMissingClearsThePreviousSample)
{
    publishFakeSample (home.folder.getChildFile ("previous.wav").getFullPathName());
    const auto gone = home.folder.getChildFile ("moved away/gone.wav");
    writeText (presets().presetsFolder.getChildFile ("Lost.xml"),
               presetXml ("<PARAM id=\"tone\" value=\"20\"/>", gone.getFullPathName()));

    const auto result = presets().apply (entryNamed ("Lost"));
    ASSERT_TRUE (result.has_value());
    // Unlike missing library content, a user preset's path is returned as stored, even if nothing
    // is there. The missing file is noticed in applyPresetSample, whose message is in place when
    // it returns.
    EXPECT_EQ (*result, gone);

    processor->applyPresetSample (result);
    EXPECT_FALSE (hasSample());
    EXPECT_TRUE (samplePath().isEmpty()) << "a later save must not store the previous preset's sample";
    EXPECT_EQ (sampleStatus().message, "gone.wav could not be found - it may have been moved or renamed.");
    EXPECT_TRUE (sampleStatus().isError);

    // Saving now records no sample.
    ASSERT_EQ (presets().saveUserPreset ("Lost again", samplePath()), "Lost again");
    const auto xml = juce::XmlDocument::parse (presets().presetsFolder.getChildFile ("Lost again.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("samplePath"), "");
}

//==============================================================================
// Dice groups

TEST_F (PresetFixture, EveryParameterHasItsDiceGroup)
{
    // Listed by hand rather than by the smp prefix, because layerMix belongs to the group as well.
    const std::set<juce::String> sampleLayer { "smpLevel", "smpAttack", "smpDecay", "smpSustain", "smpRelease",
                                               "smpLength", "smpTune", "smpStart", "smpHighPass", "smpLowPass",
                                               "smpReverse", "smpPunch", "layerMix" };
    const std::set<juce::String> never { "output", "velocitySens", "vary", "pitchBend", "pitchBendLo", "pitchBendHi" };

    std::map<int, int> counts;
    for (auto* p : processor->getParameters())
    {
        const auto id = idOf (p);
        // The order matters: fx ids are settled first, then the two sets, and whatever is left
        // falls into group 1. A new parameter therefore lands in group 1 unless it is named here
        // or starts with fx.
        const int expected = id.startsWith ("fx") ? 4 : sampleLayer.count (id) ? 2 : never.count (id) ? 0 : 1;
        EXPECT_EQ (PresetManager::diceGroupOf (id), expected) << id;
        ++counts[PresetManager::diceGroupOf (id)];
    }
    // Fixed totals catch a parameter that is added or removed, which the per-id check above would
    // let through if its group matched.
    EXPECT_EQ (counts[4], 48);
    EXPECT_EQ (counts[2], 13);
    EXPECT_EQ (counts[0], 6);
    EXPECT_EQ (counts[1], 28);

    EXPECT_EQ (PresetManager::diceGroupOf ("fxSmpLike"), 4) << "the effect prefix is tested first";
    // The group is worked out from the text of the id, so made-up ids get one too; whatever starts
    // with pitchBend goes to group 0.
    EXPECT_EQ (PresetManager::diceGroupOf ("pitchBendAnything"), 0);
    EXPECT_EQ (PresetManager::diceGroupOf ("keyTrack"), 1);
}

// A sample preset whose embedded sample cannot be written to disk says so in the sample slot instead of
// quietly leaving layer B silent.
TEST_F (PresetFixture, FactorySampleThatCannotBeWrittenShowsWhy)
{
    const auto& list = koband::presets::factory();
    // Takes the first factory preset with an embedded sample, so the test does not depend on a
    // particular preset name.
    const auto withSample = std::find_if (list.begin(), list.end(), [] (const auto& p) { return p.sample.isNotEmpty(); });
    ASSERT_NE (withSample, list.end());

    ASSERT_TRUE (home.appFolder().createDirectory().wasOk());
    const auto samples = home.appFolder().getChildFile ("Samples");
    // A plain file occupies the path where the sample folder must be created, which makes writing
    // fail without touching permissions.
    ASSERT_TRUE (samples.replaceWithText ("a file where the folder belongs"));
    koband::factorySamples::detail::forgetVerifiedFiles();

    const auto result = presets().apply (entryNamed (withSample->name));
    ASSERT_TRUE (result.has_value());
    // The preset still counts as applied; only its sample is absent, and applyPresetSample turns
    // the recorded problem into the status message.
    EXPECT_EQ (*result, juce::File());
    processor->applyPresetSample (result);
    EXPECT_EQ (sampleStatus().message, koband::factorySamples::writeFailureMessage (withSample->sample));
    EXPECT_TRUE (sampleStatus().isError);

    // With the obstacle gone, the next apply must write the sample and drop the old problem, so a
    // failure may not be remembered as final.
    ASSERT_TRUE (samples.deleteFile());
    const auto again = presets().apply (entryNamed (withSample->name));
    ASSERT_TRUE (again.has_value());
    EXPECT_TRUE (again->existsAsFile());
    EXPECT_TRUE (presets().sampleProblem.isEmpty());
}

// The same for a stored factory sample path handed to the loader (a restored state, a user preset).
TEST_F (PresetFixture, LoaderShowsWhyAFactorySampleCannotBeWritten)
{
    const auto name = koband::factorySamples::names()[0];
    ASSERT_TRUE (home.appFolder().createDirectory().wasOk());
    const auto samples = home.appFolder().getChildFile ("Samples");
    ASSERT_TRUE (samples.replaceWithText ("a file where the folder belongs"));
    koband::factorySamples::detail::forgetVerifiedFiles();

    // Goes straight to the loader with a path inside the blocked folder, without any preset being
    // applied, so the reason cannot come from the manager's record of an earlier apply.
    processor->requestSampleLoad (samples.getChildFile (name), true);
    // The load is finished by the loader and not by the request, so the status may be read only
    // after this wait.
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_EQ (sampleStatus().message, koband::factorySamples::writeFailureMessage (name));
    EXPECT_TRUE (sampleStatus().isError);
}
