/*
 * Checks how presets and favourites travel between the running plug-in and its files: the exact
 * XML layout, loading with odd or broken content, cleaning of typed names, writes that fail
 * halfway and the favourites list. Most tests use PresetFixture, which supplies the processor, the
 * preset manager and a test home folder; they either write a file by hand and load it through the
 * manager, or save through the manager and inspect the bytes on disk. The favourites file is read
 * on first use and kept in memory, so a test has to put it in place before the first call that
 * needs the list.
 */
#include "support/Seed.h"
#include "support/FileSizeLimit.h"
#include "PresetTestSupport.h"
#include "presets/UserPresets.h"

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using presettest::PresetFixture;

namespace
{
// The result of loading is not checked, so a file that cannot be read gives an empty text and
// shows up in the caller's comparison.
juce::String readAll (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

// Parameters and path are pasted in without escaping, so callers pass text that is already valid
// inside XML. The tag can be changed to build a file with a foreign root.
juce::String presetXml (const juce::String& params, const juce::String& samplePath = {},
                        const juce::String& tag = "KobandPreset")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + tag + " product=\"Plinq\" name=\"x\" samplePath=\""
           + samplePath + "\">" + params + "</" + tag + ">\n";
}

// Every file below a folder, recursively, hidden ones included.
juce::Array<juce::File> allFiles (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*");
}

using testsupport::seedFromEnvironment;

// Runs the rest of a scope as an ordinary user: a file without read permission then really cannot be read,
// even when the tests run as root.
class ScopedUnprivileged
{
public:
    static constexpr uid_t nobody = 65534;

    // Only the effective user changes. The real user stays root, which is what allows the
    // destructor to switch back. The check is an EXPECT because gtest's ASSERT macros cannot be
    // used in a constructor.
    ScopedUnprivileged() : wasRoot (geteuid() == 0)
    {
        if (wasRoot)
            EXPECT_EQ (seteuid (nobody), 0);
    }

    ~ScopedUnprivileged()
    {
        if (wasRoot)
            EXPECT_EQ (seteuid (0), 0);
    }

    // The user the scope runs as, for chown before entering it.
    static uid_t user() { return geteuid() == 0 ? nobody : geteuid(); }

private:
    // Has to be remembered from before the switch: inside the scope geteuid() no longer returns 0,
    // so the destructor could not find out by asking again.
    bool wasRoot;
};
} // namespace

//==============================================================================
// The file format

TEST_F (PresetFixture, WrittenPresetFileHasTheExactLayout)
{
    presets().apply (entryNamed ("Core Hat"));
    const auto file = presets().presetsFolder.getChildFile ("Core Hat.xml");
    ASSERT_TRUE (presets().presetsFolder.createDirectory());
    ASSERT_TRUE (presets().writeState (file, "Core Hat", {}));
    EXPECT_EQ (presets().currentName(), "Core Hat");

    const auto text = readAll (file);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                  "<KobandPreset product=\"Plinq\" name=\"Core Hat\" samplePath=\"\">\r\n"
                                  "  <PARAM id=\"tone\" value=\"45.0\"/>\r\n"
                                  "  <PARAM id=\"decay\" value=\"70.0\"/>\r\n"))
        << text.substring (0, 300);
    EXPECT_TRUE (text.endsWith ("/>\r\n</KobandPreset>\r\n"));
    // Removing the complete pairs first leaves only stray characters to find: "a\r\nb\n" turns
    // into "ab\n" and fails.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));

    // One PARAM per parameter that presets own, in parameter order, id before value.
    juce::StringArray expectedIds;
    // The expected ids come from the processor itself, so the file is compared with the live
    // parameter order. The fixed count of 92 makes adding, removing or excluding a parameter a
    // deliberate change to this test.
    for (auto* p : processor->getParameters())
        if (! PresetManager::isExcluded (idOf (p)))
            expectedIds.add (idOf (p));
    ASSERT_EQ (expectedIds.size(), 92);

    const auto xml = juce::XmlDocument::parse (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getAttributeName (0), "product");
    EXPECT_EQ (xml->getAttributeName (1), "name");
    EXPECT_EQ (xml->getAttributeName (2), "samplePath");
    EXPECT_EQ (xml->getStringAttribute ("product"), "Plinq");
    // Stops the test on a wrong count, since getChildElement returns null past the last child and
    // the loop dereferences it.
    ASSERT_EQ (xml->getNumChildElements(), 92);
    for (int i = 0; i < 92; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        ASSERT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), expectedIds[i]);
        // The tolerance grows with the value: 1e-6 at 0 and 4.6e-5 at 45.
        EXPECT_NEAR (child->getDoubleAttribute ("value"), real (expectedIds[i]), 1e-6 * (1.0 + std::abs (real (expectedIds[i]))));
    }

    // Attributes past column 60 go on a further line, aligned after the tag name.
    const auto longPath = home.folder.getChildFile ("kit/hit.wav").getFullPathName();
    // With this name the line is 74 characters long before samplePath, so the path moves down,
    // indented by the 14 characters of the tag and its space. With "Core Hat" it is only 45 long,
    // which is why the path stayed on the first line above.
    ASSERT_TRUE (presets().writeState (file, "A preset with a rather long name here", longPath));
    EXPECT_TRUE (readAll (file).contains ("\r\n\r\n<KobandPreset product=\"Plinq\" name=\"A preset with a rather long name here\"\r\n"
                                          "              samplePath=\"" + longPath + "\">\r\n"
                                          "  <PARAM id=\"tone\" value=\"45.0\"/>\r\n"));
}

TEST_F (PresetFixture, SavedPresetLoadsBackWithinOneStepOfEveryParameter)
{
    const auto seed = seedFromEnvironment();
    // Printed so that the random values of a failing run can be produced again.
    std::cout << "PLINQ_SEED=" << seed << std::endl;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    std::map<juce::String, float> saved;
    for (auto* p : processor->getParameters())
    {
        if (PresetManager::isExcluded (idOf (p)))
            continue;
        // The random number is a normalised 0 to 1 value. The real value is read back afterwards,
        // so the map holds what the parameter actually took on, after its range has converted it.
        p->setValueNotifyingHost (unit (random));
        saved[idOf (p)] = real (idOf (p));
    }

    const auto sample = home.folder.getChildFile ("kit/hit one.wav");
    const auto file = presets().presetsFolder.getChildFile ("Round trip.xml");
    ASSERT_TRUE (presets().presetsFolder.createDirectory());
    ASSERT_TRUE (presets().writeState (file, "Round trip", sample.getFullPathName()));

    // Moves the parameters away from the saved values, so the comparison below can only pass
    // through what the file brings back.
    presets().resetToDefaults();
    const auto result = presets().loadUserFile (file, "Round trip");
    // The optional tells whether the preset was loaded; the file inside it is the sample, which
    // may be empty for a preset without one.
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (*result, sample) << "the saved sample path comes back";
    EXPECT_EQ (presets().currentName(), "Round trip");

    for (const auto& [id, value] : saved)
    {
        const auto& range = param (id).getNormalisableRange();
        // A stepped parameter may be off by one step. A continuous one gets a ten-thousandth of
        // its range, so 15 to 800 would allow 0.0785.
        const float step = range.interval > 0.0f ? range.interval : 1e-4f * (range.end - range.start);
        EXPECT_LE (std::abs (real (id) - value), step) << id << " saved " << value << " loaded " << real (id);
    }
}

TEST_F (PresetFixture, UserFileEdgeCases)
{
    const auto file = home.folder.getChildFile ("case.xml");

    // The root tag is compared ignoring case.
    writeText (file, presetXml ("<PARAM id=\"tone\" value=\"12.5\"/>", {}, "kobandpreset"));
    ASSERT_TRUE (presets().loadUserFile (file, "lower").has_value());
    EXPECT_NEAR (real ("tone"), 12.5f, 1e-3f);

    // Foreign, broken and missing files change nothing and open no undo step.
    processor->undoManager.clearUndoHistory();
    // Three ways to fail: well-formed XML with another root tag, XML cut off inside an element,
    // and text that is no XML. The history was cleared just before, so an undo step found
    // afterwards could only come from these loads.
    for (const juce::String text : { presetXml ("<PARAM id=\"tone\" value=\"90\"/>", {}, "Preset"),
                                     juce::String ("<KobandPreset><PARAM id=\"tone\""), juce::String ("plain text") })
    {
        writeText (file, text);
        EXPECT_FALSE (presets().loadUserFile (file, "foreign").has_value()) << text;
    }
    EXPECT_FALSE (presets().loadUserFile (home.folder.getChildFile ("absent.xml"), "absent").has_value());
    EXPECT_FALSE (processor->undoManager.canUndo());
    // Name and tone are still those of the last load that succeeded.
    EXPECT_EQ (presets().currentName(), "lower");
    EXPECT_NEAR (real ("tone"), 12.5f, 1e-3f);

    // Missing values read 0 (clamped), unknown ids and other elements are skipped, the last PARAM wins,
    // and every parameter the file leaves out is at its default.
    writeText (file, presetXml ("<PARAM id=\"tone\"/><PARAM id=\"decay\"/><PARAM id=\"nope\" value=\"3\"/>"
                                "<Other id=\"drive\" value=\"90\"/><param id=\"xmod\" value=\"10\"/>"
                                "<PARAM id=\"xmod\" value=\"20\"/>"));
    ASSERT_TRUE (presets().loadUserFile (file, "edges").has_value());
    EXPECT_EQ (real ("tone"), 0.0f);
    EXPECT_EQ (real ("decay"), 15.0f) << "0 clamped into 15..800";
    EXPECT_NEAR (real ("xmod"), 20.0f, 1e-3f);
    // The 90 stood in an element that is not a PARAM, so drive is at its default of 15.
    EXPECT_NEAR (real ("drive"), 15.0f, 1e-3f);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Load preset");

    // The sample path: absolute or home-relative paths are kept, anything else means no sample.
    const std::pair<juce::String, juce::File> paths[] = {
        { "", juce::File() },
        { "kit/hit.wav", juce::File() },
        { "C:\\kit\\hit.wav", juce::File() },
        { home.folder.getChildFile ("hit.wav").getFullPathName(), home.folder.getChildFile ("hit.wav") },
        { "~/hit.wav", juce::File ("~/hit.wav") },
    };
    for (const auto& [path, expected] : paths)
    {
        writeText (file, presetXml ({}, path));
        const auto result = presets().loadUserFile (file, "paths");
        // A path that is not accepted costs only the sample; the preset itself still loads.
        ASSERT_TRUE (result.has_value()) << path;
        EXPECT_EQ (*result, expected) << path;
    }
}

TEST_F (PresetFixture, ValuesThatAreNotFiniteReadAsMissing)
{
    const auto file = home.folder.getChildFile ("odd.xml");
    // Covers text that spells out a special value and numbers that overflow. 1e999 is already too
    // large for a double, while 1e300 fits a double and becomes infinite only as a float, so a
    // check made before narrowing would miss it.
    for (const char* value : { "nan", "NaN", "inf", "-inf", "1e999", "-1e999", "1e300" })
    {
        writeText (file, presetXml (juce::String ("<PARAM id=\"decay\" value=\"") + value + "\"/>"
                                    + "<PARAM id=\"fxRelayTime\" value=\"" + value + "\"/>"
                                    + "<PARAM id=\"tone\" value=\"55\"/>"));
        ASSERT_TRUE (presets().loadUserFile (file, "odd").has_value()) << value;
        EXPECT_EQ (real ("decay"), 15.0f) << value << " reads as a missing value, 0 clamped into the range";
        EXPECT_EQ (real ("fxRelayTime"), 1.0f) << value;
        // One bad value does not stop the rest of the file from loading.
        EXPECT_NEAR (real ("tone"), 55.0f, 1e-3f) << value;
        for (auto* p : processor->getParameters())
            EXPECT_TRUE (std::isfinite (p->getValue())) << idOf (p) << " after " << value;
    }
}

//==============================================================================
// Names and paths

TEST_F (PresetFixture, TypedNamesCannotLeaveThePresetsFolder)
{
    const auto folder = presets().presetsFolder;
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    // Typed text on the left, the name it must become on the right. Separators and control
    // characters drop out wherever they stand, and leading dots, tildes and spaces go as well,
    // while the space inside "My Hat" stays. An empty result means that nothing is left to save
    // under.
    const std::pair<juce::String, juce::String> cases[] = {
        { "~evil", "evil" },
        { "~/evil", "evil" },
        { "~root/evil", "rootevil" },
        { "../../escaped", "escaped" },
        { "a/b\\c", "abc" },
        { "  ~ .. spaced  ", "spaced" },
        { "two\r\nlines", "twolines" },
        { "tab\there\x7f", "tabhere" },
        { "My: Hat?", "My Hat" },
        { "..", {} },
        { "~~~", {} },
        { " / ", {} },
        { "\r\n", {} },
    };

    for (const auto& [typed, legal] : cases)
    {
        SCOPED_TRACE (typed.replace ("\r", "\\r").replace ("\n", "\\n").toStdString());
        EXPECT_EQ (koband::presets::legalPresetName (typed), legal);

        const auto saved = presets().saveUserPreset (typed, {});
        // saveUserPreset returns the name it really used, or an empty string when it saved
        // nothing, so the caller can show the cleaned name.
        EXPECT_EQ (saved, legal);
        if (legal.isNotEmpty())
        {
            EXPECT_EQ (presets().currentName(), legal);
            const auto file = folder.getChildFile (legal + ".xml");
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_EQ (file.getParentDirectory(), folder);
        }
    }

    // Nothing was written anywhere but the Presets folder: not in the test home, not in the working folder.
    for (const auto& f : allFiles (home.folder))
        EXPECT_EQ (f.getParentDirectory(), folder) << f.getFullPathName();
    // The search above covers only the test home, so the working folder is checked separately for
    // the names a "~" could have led to.
    EXPECT_FALSE (juce::File (workingFolder.getFullPathName() + "/~evil.xml").exists());
    EXPECT_FALSE (juce::File (workingFolder.getFullPathName() + "/~root").exists());

    // Names from the listing are joined as text: a file named "~odd.xml" in the folder loads from there.
    // (getChildFile would read "~odd.xml" as a home-folder path, so the path is spelled out.)
    const juce::File odd (folder.getFullPathName() + "/~odd.xml");
    writeText (odd, presetXml ("<PARAM id=\"tone\" value=\"3\"/>"));
    EXPECT_EQ (presets().userPresetFile ("~odd"), odd);
    ASSERT_TRUE (presets().apply (entryNamed ("~odd")).has_value());
    EXPECT_NEAR (real ("tone"), 3.0f, 1e-3f);

    // Anything that could point outside the folder, or at the folder itself, gives an empty file
    // instead of a path.
    for (const char* name : { "", "a/b", "..", ".", "../x", "/abs" })
        EXPECT_EQ (presets().userPresetFile (name), juce::File()) << name;
    // Listed names follow a looser rule than typed ones: legalPresetName strips a line break, but
    // here it is kept so that the path matches the file on disk.
    EXPECT_EQ (presets().userPresetFile ("line\nbreak").getParentDirectory(), folder)
        << "a listed file with an odd name still loads from the folder";
}

TEST_F (PresetFixture, SavingTakesTheCleanedNameAndOverwritesSilently)
{
    // The two saves differ in tone, 11 and 22, so the value loaded at the end tells which of them
    // the file holds.
    setReal ("tone", 11.0f);
    ASSERT_EQ (presets().saveUserPreset ("  My Hat  ", {}), "My Hat");
    setReal ("tone", 22.0f);
    ASSERT_EQ (presets().saveUserPreset ("My Hat", {}), "My Hat");
    EXPECT_EQ (presets().currentName(), "My Hat");

    const auto list = presets().entries();
    // User presets come after the factory ones. One extra entry in total shows that the second
    // save replaced the first instead of adding to it.
    EXPECT_EQ (list.back().name, "My Hat");
    EXPECT_FALSE (list.back().factory);
    EXPECT_EQ (list.size(), koband::presets::factory().size() + 1);

    // Without the reset the tone would still be 22 from before, and the load would prove nothing.
    presets().resetToDefaults();
    presets().apply (list.back());
    EXPECT_NEAR (real ("tone"), 22.0f, 1e-3f);

    EXPECT_TRUE (presets().saveUserPreset ("   ", {}).isEmpty());
    EXPECT_EQ (presets().currentName(), "My Hat") << "a blank name saves nothing";
}

//==============================================================================
// Failed writes

TEST_F (PresetFixture, AFailedWriteLeavesTheOldFileAndNoLeftovers)
{
    ASSERT_EQ (presets().saveUserPreset ("Keep", {}), "Keep");
    const auto file = presets().presetsFolder.getChildFile ("Keep.xml");
    const auto before = readAll (file);
    // The preset must be well over the 512-byte limit set below, or the write would fit and the
    // test would not see a failure.
    ASSERT_GT (before.length(), 2000);

    juce::StringArray names;
    // The 40 names take 750 bytes and the 39 line ends another 78, so the list of 828 bytes cannot
    // be rewritten under the limit either.
    for (int i = 0; i < 40; ++i)
        names.add ("Favourite preset " + juce::String (i));
    const auto favourites = home.appFolder().getChildFile ("Favourites.txt");
    writeText (favourites, names.joinIntoString ("\r\n"));

    setReal ("tone", 99.0f);
    // Each starts at a value that the checks below reject, so they pass only if the calls really
    // ran and reported failure.
    bool written = true, favouriteWritten = true;
    juce::String saved = "not run";
    {
        // Results are only stored inside this scope and checked after it, so the expectations do
        // not run under the limit themselves.
        testsupport::ScopedFileSizeLimit limit (512); // like a full disk: no file may grow past 512 bytes
        written = presets().writeState (file, "Keep", {});
        saved = presets().saveUserPreset ("Keep", {});
        favouriteWritten = presets().toggleFavourite ("New one");
    }

    EXPECT_FALSE (written);
    EXPECT_TRUE (saved.isEmpty());
    EXPECT_EQ (readAll (file), before) << "the old preset is intact";
    EXPECT_EQ (allFiles (presets().presetsFolder).size(), 1) << "no temporary file is left behind";

    EXPECT_FALSE (favouriteWritten);
    EXPECT_EQ (readAll (favourites), names.joinIntoString ("\r\n")) << "the old favourites are intact";
    // Counts files directly in the folder, so Favourites.txt alone is expected and a leftover
    // temporary file would make it two.
    EXPECT_EQ (home.appFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1);

    // The same writes succeed once there is room.
    EXPECT_TRUE (presets().writeState (file, "Keep", {}));
    // The tone was set to 99 before the failed attempts, so a file that really got written must
    // differ from the old one.
    EXPECT_NE (readAll (file), before);
    EXPECT_TRUE (presets().toggleFavourite ("Another"));
    // "New one" comes from the toggle that failed: it stayed in the list in memory, so the next
    // successful write stores it together with "Another".
    EXPECT_TRUE (readAll (favourites).endsWith ("\r\nNew one\r\nAnother"));
}

// Tests the replacing function on its own. The writer's return value decides: on false the target
// keeps its old content even though part of the new text was already written, and the temporary
// file is gone.
TEST (PresetFiles, SafeReplaceKeepsTheTargetWhenTheWriterFails)
{
    testsupport::ScopedTestHome home;
    const auto target = home.folder.getChildFile ("target.xml");
    ASSERT_TRUE (target.replaceWithText ("old"));

    EXPECT_FALSE (koband::presets::replaceFileSafely (target, [] (juce::OutputStream& out)
    {
        out << "half";
        return false;
    }));
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (home.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);

    EXPECT_TRUE (koband::presets::replaceFileSafely (target, [] (juce::OutputStream& out) { return out.writeText ("new", false, false, nullptr); }));
    EXPECT_EQ (target.loadFileAsString(), "new");

    // The writer reports success here, so the failure comes from the folder that does not exist.
    EXPECT_FALSE (koband::presets::replaceFileSafely (home.folder.getChildFile ("missing/target.xml"),
                                                      [] (juce::OutputStream&) { return true; }));
    EXPECT_FALSE (home.folder.getChildFile ("missing").exists()) << "no folder is created";
}

//==============================================================================
// Favourites

TEST_F (PresetFixture, FavouritesAreReadOnceSkippingBlankLines)
{
    // The lone CR before C ends a line too, and the line of spaces is dropped. Spaces around a
    // name are kept, which is why "B" is not a favourite while "  B  " is.
    writeText (home.appFolder().getChildFile ("Favourites.txt"), "A\r\n\r\n   \n  B  \rC");
    EXPECT_EQ (presets().favourites(), juce::StringArray ({ "A", "  B  ", "C" }));
    EXPECT_TRUE (presets().isFavourite ("A"));
    EXPECT_FALSE (presets().isFavourite ("a")) << "names match exactly";
    EXPECT_FALSE (presets().isFavourite ("B"));

    // The list was loaded by the calls above, so a change on disk no longer reaches it.
    writeText (home.appFolder().getChildFile ("Favourites.txt"), "Other");
    EXPECT_EQ (presets().favourites().size(), 3) << "edits during the run are not seen";
}

TEST_F (PresetFixture, TogglingWritesTheListWithCrLfBetweenNames)
{
    const auto file = home.appFolder().getChildFile ("Favourites.txt");
    EXPECT_TRUE (presets().favourites().isEmpty());
    // Asking for the list must not create the folder; the first toggle does that.
    EXPECT_FALSE (home.appFolder().exists());

    EXPECT_TRUE (presets().toggleFavourite ("Core Hat"));
    EXPECT_TRUE (presets().toggleFavourite ("Dark Closed"));
    // Loaded as raw bytes because reading it as a string could hide a byte-order mark.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "Core Hat\r\nDark Closed") << "no byte-order mark, no final line end";
    EXPECT_EQ ((unsigned char) bytes[0], (unsigned char) 'C');

    // Toggles a listed name off, which also removes its line end. The two calls after this add it
    // and take it out again.
    EXPECT_TRUE (presets().toggleFavourite ("Core Hat"));
    EXPECT_EQ (file.loadFileAsString(), "Dark Closed");
    EXPECT_TRUE (presets().toggleFavourite ("Core Hat"));
    EXPECT_TRUE (presets().toggleFavourite ("Core Hat"));
    EXPECT_EQ (presets().favourites(), juce::StringArray ({ "Dark Closed" })) << "toggling twice restores the list";
}

// The file holds one name per line and skips blank lines when read, so a name with a line end
// would come back as several and a blank one not at all. A tab is refused as well. A refused name
// stays out of the list in memory too, unlike one whose write failed.
TEST_F (PresetFixture, NamesThatWouldSplitTheFavouritesListAreRefused)
{
    ASSERT_TRUE (presets().toggleFavourite ("Kept"));
    for (const char* name : { "two\r\nlines", "one\nmore", "cr\ronly", "   ", "", "tab\tname" })
    {
        EXPECT_FALSE (presets().toggleFavourite (name)) << name;
        EXPECT_FALSE (presets().isFavourite (name)) << name;
    }
    EXPECT_EQ (home.appFolder().getChildFile ("Favourites.txt").loadFileAsString(), "Kept");
    EXPECT_EQ (presets().favourites(), juce::StringArray ({ "Kept" }));
}

TEST_F (PresetFixture, AnUnreadableFavouritesFileIsNeverOverwritten)
{
    const auto folder = home.appFolder();
    const auto file = folder.getChildFile ("Favourites.txt");
    writeText (file, "Mine\r\nAlso mine");
    // Both belong to the user the scope runs as, so that the missing read permission on the file
    // is the only obstacle. This has to happen before the switch, as an ordinary user cannot give
    // files away. A group of -1 leaves the group unchanged.
    ASSERT_EQ (chown (folder.getFullPathName().toRawUTF8(), ScopedUnprivileged::user(), (gid_t) -1), 0);
    ASSERT_EQ (chown (file.getFullPathName().toRawUTF8(), ScopedUnprivileged::user(), (gid_t) -1), 0);
    // Write-only: nothing but the manager's own check keeps the old names from being replaced by a
    // list that lacks them.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), S_IWUSR), 0);

    bool written = true;
    juce::StringArray inMemory;
    {
        ScopedUnprivileged user;
        // The first use of the favourites in this test, so the attempt to read the file happens
        // inside the scope, where it fails.
        written = presets().toggleFavourite ("New");
        inMemory = presets().favourites();
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (inMemory, juce::StringArray ({ "New" })) << "the toggle still works for this run";
    // Read permission is needed again for the comparison below when the tests do not run as root.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR), 0);
    EXPECT_EQ (file.loadFileAsString(), "Mine\r\nAlso mine");
}

// With a folder at that path there is no list to read and no file to write: the toggle reports
// failure, the folder stays, and the favourite still counts for this run.
TEST_F (PresetFixture, AFolderInPlaceOfTheFavouritesFileIsLeftAlone)
{
    const auto folder = home.appFolder().getChildFile ("Favourites.txt");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_TRUE (presets().favourites().isEmpty());
    EXPECT_FALSE (presets().toggleFavourite ("Core Hat"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (presets().isFavourite ("Core Hat"));
}
