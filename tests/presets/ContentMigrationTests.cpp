// The one-time copy of the data folder kept under the product's former name.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "presets/ContentFolders.h"
#include "support/TestHome.h"
#include "support/FileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class ContentMigration : public ::testing::Test
{
protected:
    juce::File maker() const { return home.folder.getChildFile (".config/Orlam Media"); }
    juce::File former() const { return maker().getChildFile ("Vesko"); }
    juce::File current() const { return maker().getChildFile ("Plinq"); }

    void write (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // The former folder of a user who saved presets, a default and favourites under the former name.
    void fillFormerFolder()
    {
        write (former().getChildFile ("Presets/Tight Hat.xml"), "<KobandPreset/>");
        write (former().getChildFile ("Presets/Kits/Deep/Wash.xml"), "<KobandPreset/>");
        write (former().getChildFile ("Default.xml"), "<KobandPreset/>");
        write (former().getChildFile ("Favourites.txt"), "Tight Hat\n");
        write (former().getChildFile (".hidden"), "kept too");
    }

    // Every leftover entry in the maker folder other than the two product folders.
    juce::StringArray strayEntries() const
    {
        juce::StringArray stray;
        for (const auto& f : maker().findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f.getFileName() != "Vesko" && f.getFileName() != "Plinq")
                stray.add (f.getFileName());
        return stray;
    }

    testsupport::ScopedTestHome home;
};
} // namespace

TEST_F (ContentMigration, CopiesTheFormerFolderWhenOnlyItExists)
{
    fillFormerFolder();
    EXPECT_EQ (koband::dataFolder(), current());
    EXPECT_EQ (koband::legacyFolders::formerDataFolder(), former());

    koband::legacyFolders::migrateProductFolder();

    for (const char* path : { "Presets/Tight Hat.xml", "Presets/Kits/Deep/Wash.xml", "Default.xml", "Favourites.txt", ".hidden" })
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (current().getChildFile (path).loadFileAsString(), former().getChildFile (path).loadFileAsString());
        EXPECT_TRUE (current().getChildFile (path).existsAsFile());
    }
    EXPECT_TRUE (former().getChildFile ("Default.xml").existsAsFile()) << "the former folder stays in place";
    EXPECT_TRUE (strayEntries().isEmpty()) << strayEntries().joinIntoString (", ");

    // A second run finds the data folder and copies nothing more.
    write (former().getChildFile ("Later.xml"), "<KobandPreset/>");
    koband::legacyFolders::migrateProductFolder();
    EXPECT_FALSE (current().getChildFile ("Later.xml").exists());
}

TEST_F (ContentMigration, LeavesThingsAloneUnlessOnlyTheFormerFolderExists)
{
    // Both present: nothing is copied.
    fillFormerFolder();
    write (current().getChildFile ("Presets/Mine.xml"), "<KobandPreset/>");
    koband::legacyFolders::migrateProductFolder();
    EXPECT_FALSE (current().getChildFile ("Default.xml").exists());
    EXPECT_EQ (current().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 2);

    // Only a file at the former folder's path: nothing is copied and no data folder appears.
    ASSERT_TRUE (current().deleteRecursively());
    ASSERT_TRUE (former().deleteRecursively());
    write (former(), "not a folder");
    koband::legacyFolders::migrateProductFolder();
    EXPECT_FALSE (current().exists());

    // Neither present: nothing happens.
    ASSERT_TRUE (former().deleteFile());
    koband::legacyFolders::migrateProductFolder();
    EXPECT_FALSE (current().exists());
}

TEST_F (ContentMigration, FactorySampleFolderRunsTheMigrationFirst)
{
    fillFormerFolder();
    EXPECT_EQ (koband::factorySamples::folder(), current().getChildFile ("Samples"));
    EXPECT_TRUE (current().getChildFile ("Default.xml").existsAsFile());
}

// A FIFO, a dangling link or a link back up the tree in the former folder would block, fail or never end a
// plain copy; they are skipped and everything else arrives, including the content of a linked folder.
TEST_F (ContentMigration, SkipsEntriesThatAreNotFilesOrFolders)
{
    fillFormerFolder();
    ASSERT_EQ (::mkfifo (former().getChildFile ("Presets/pipe").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/nonexistent/target.xml", former().getChildFile ("Presets/Dangling.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", former().getChildFile ("Presets/Kits/Up").getFullPathName().toRawUTF8()), 0);
    write (home.folder.getChildFile ("Shared/Shared Hat.xml"), "<KobandPreset/>");
    ASSERT_TRUE (home.folder.getChildFile ("Shared").createSymbolicLink (former().getChildFile ("Presets/Shared"), true));

    koband::legacyFolders::migrateProductFolder();

    EXPECT_TRUE (current().getChildFile ("Presets/Tight Hat.xml").existsAsFile());
    EXPECT_TRUE (current().getChildFile ("Presets/Kits/Deep/Wash.xml").existsAsFile());
    EXPECT_FALSE (current().getChildFile ("Presets/pipe").exists());
    EXPECT_FALSE (current().getChildFile ("Presets/Dangling.xml").exists());
    EXPECT_TRUE (current().getChildFile ("Presets/Shared/Shared Hat.xml").existsAsFile());
    EXPECT_FALSE (current().getChildFile ("Presets/Kits/Up").exists()) << "a link back up the tree is not followed";
}

// A copy that fails part-way (here: the disk is full) leaves no half-filled data folder, so the next start
// copies again instead of finding a data folder with presets missing.
TEST_F (ContentMigration, FailedCopyLeavesNothingAndIsRetried)
{
    fillFormerFolder();
    write (former().getChildFile ("Presets/Big.xml"), juce::String::repeatedString ("x", 64 * 1024));

    {
        testsupport::ScopedFileSizeLimit full (16 * 1024);
        koband::legacyFolders::migrateProductFolder();
    }
    EXPECT_FALSE (current().exists());
    EXPECT_TRUE (strayEntries().isEmpty()) << strayEntries().joinIntoString (", ");

    koband::legacyFolders::migrateProductFolder();
    EXPECT_EQ (current().getChildFile ("Presets/Big.xml").getSize(), 64 * 1024);
    EXPECT_TRUE (current().getChildFile ("Default.xml").existsAsFile());
}
