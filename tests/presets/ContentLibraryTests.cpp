// The content root, the lookup of installed content files and the re-rooting of moved sample paths, with
// paths from outside kept inside the root.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "presets/ContentFolders.h"
#include "support/TestHome.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace content = koband::content;

// Sets (or, with nullptr, removes) KOBAND_CONTENT_DIR for the lifetime of the object.
class ScopedContentDir
{
public:
    // Remembers the current value before changing it, so that the destructor can put it back. The
    // text is copied into a string because the pointer from getenv may no longer hold the old
    // value after setenv or unsetenv.
    explicit ScopedContentDir (const char* value)
    {
        if (const char* old = std::getenv ("KOBAND_CONTENT_DIR"))
            saved = old;
        if (value != nullptr)
            setenv ("KOBAND_CONTENT_DIR", value, 1);
        else
            unsetenv ("KOBAND_CONTENT_DIR");
    }

    // A variable that was unset before is removed again, not left behind as an empty string.
    ~ScopedContentDir()
    {
        if (saved)
            setenv ("KOBAND_CONTENT_DIR", saved->c_str(), 1);
        else
            unsetenv ("KOBAND_CONTENT_DIR");
    }

private:
    // Empty when the variable was not set at all, which is kept apart from a variable set to an
    // empty text.
    std::optional<std::string> saved;
};

const juce::File defaultRoot ("/opt/Orlam Media/Plinq/Content");

// A content library in a temporary home: KOBAND_CONTENT_DIR points at home/Library, so the root is
// home/Library/Plinq.
class ContentLibrary : public ::testing::Test
{
protected:
    // Members are initialised in the order of their declaration, so library must be declared
    // before contentDir and root, which are built from it. The pointer handed to contentDir only
    // has to last through that call, as setenv copies the text.
    ContentLibrary()
        : library (home.folder.getChildFile ("Library")),
          contentDir (library.getFullPathName().toRawUTF8()),
          root (library.getChildFile ("Plinq"))
    {
    }

    // Creates a file below the root, with its parent folders, and returns its full path. The four
    // bytes are no playable wave; the tests here compare paths and never decode audio. Failures
    // use EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    juce::File install (const juce::String& relativePath)
    {
        const auto file = root.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText ("RIFF"));
        return file;
    }

    // Declared first and so destroyed last: the variable is restored while the temporary home
    // still exists.
    testsupport::ScopedTestHome home;
    juce::File library;
    ScopedContentDir contentDir;
    juce::File root;
};
} // namespace

TEST (ContentRoot, ComesFromTheVariableOrTheMachineWideDefault)
{
    testsupport::ScopedTestHome home;
    struct Case
    {
        const char* value;
        juce::File expected;
    };
    // Values that are unset, blank or relative fall back to the default. Otherwise white space
    // around the value goes first, then a pair of single or double quotes, then a leading "~"
    // stands for the test home, and "Plinq" is appended. Spaces inside the path stay.
    const Case cases[] = {
        { nullptr, defaultRoot },
        { "", defaultRoot },
        { "   ", defaultRoot },
        { "relative/folder", defaultRoot },
        { "\"relative\"", defaultRoot },
        { "/srv/sounds", juce::File ("/srv/sounds/Plinq") },
        { "  \"/Volumes/Sound Disk/Libraries\"  ", juce::File ("/Volumes/Sound Disk/Libraries/Plinq") },
        { "'/srv/sounds'", juce::File ("/srv/sounds/Plinq") },
        { "\t/srv/sounds\n", juce::File ("/srv/sounds/Plinq") },
        { "~/Libraries", home.folder.getChildFile ("Libraries/Plinq") },
        { "\"~/Libraries\"", home.folder.getChildFile ("Libraries/Plinq") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "(unset)");
        // Set afresh for each case and restored at the end of the pass, so root() has to follow
        // the variable on every call; a result kept from the first case would fail the later ones.
        ScopedContentDir dir (c.value);
        EXPECT_EQ (content::root(), c.expected);
    }
}

TEST_F (ContentLibrary, HasOnlyRegularFilesInsideTheRoot)
{
    install ("Samples/Real Crashes/Plinq Crash 001.wav");
    ASSERT_TRUE (root.getChildFile ("Samples/Real Rides").createDirectory().wasOk());
    // Two files named secret.wav lie outside the root, one in the home and one in the library
    // folder, so that the ".." cases below lead to files that do exist. They are refused for where
    // they lie, not because nothing is there.
    const auto outside = home.folder.getChildFile ("secret.wav");
    ASSERT_TRUE (outside.replaceWithText ("RIFF"));
    ASSERT_TRUE (library.getChildFile ("secret.wav").replaceWithText ("RIFF"));
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("Samples/Real Crashes/Link Out.wav"), true));
    ASSERT_TRUE (root.getChildFile ("Samples/Real Crashes/Plinq Crash 001.wav")
                     .createSymbolicLink (root.getChildFile ("Samples/Real Crashes/Link In.wav"), true));
    // Opening a FIFO for reading can block until something writes to it, so it must not count as
    // an installed file.
    ASSERT_EQ (::mkfifo (root.getChildFile ("Samples/Real Crashes/Pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* path;
        bool present;
    };
    // From the root, "../secret.wav" and "Samples/../../secret.wav" both reach library/secret.wav,
    // while four steps up from "Samples/Real Crashes" reach the one in the home. A link counts by
    // its target: the one that stays inside is present, the one that leads out is not.
    const Case cases[] = {
        { "Samples/Real Crashes/Plinq Crash 001.wav", true },
        { "Samples/Real Crashes/Link In.wav", true },
        { "", false },
        { "Samples/Real Crashes/Plinq Crash 002.wav", false },
        { "Samples/Real Rides", false },
        { "Samples/Real Crashes/Pipe.wav", false },
        { "Samples/Real Crashes/Link Out.wav", false },
        { "../secret.wav", false },
        { "Samples/../../secret.wav", false },
        { "Samples/Real Crashes/../../../../secret.wav", false },
        { "/etc/passwd", false },
        { "~/secret.wav", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (content::has (c.path), c.present);
        // An empty juce::File means not installed, and it has to agree with has() for each path.
        EXPECT_EQ (content::installedFile (c.path) != juce::File(), c.present);
    }
    EXPECT_EQ (content::installedFile ("Samples/Real Crashes/Plinq Crash 001.wav"),
               root.getChildFile ("Samples/Real Crashes/Plinq Crash 001.wav"));
}

TEST_F (ContentLibrary, RelocateFindsMovedFilesUnderTheCurrentRoot)
{
    const auto crash = install ("Samples/Real Crashes/Plinq Crash 001.wav");

    // An existing file is kept, even under a "Samples" folder elsewhere.
    const auto existing = home.folder.getChildFile ("Elsewhere/Content/Samples/Real Crashes/Plinq Crash 001.wav");
    ASSERT_TRUE (existing.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (existing.replaceWithText ("RIFF"));
    // The same relative path is also installed below the root, so this shows that the existing
    // file wins over its counterpart there.
    EXPECT_EQ (content::relocate (existing), existing);

    // A path saved on another machine is found again below this root.
    EXPECT_EQ (content::relocate (juce::File ("/Volumes/External/Content/Samples/Real Crashes/Plinq Crash 001.wav")), crash);

    // Written with backslashes: read as separators.
    EXPECT_EQ (content::relocate (juce::File ("/C:\\Sounds\\Content\\Samples\\Real Crashes\\Plinq Crash 001.wav")), crash);

    // Nothing under the root: unchanged.
    const juce::File missing ("/Volumes/External/Content/Samples/Real Crashes/Plinq Crash 404.wav");
    EXPECT_EQ (content::relocate (missing), missing);
    // The file name is installed, but without a "Samples" part there is no remainder to join to
    // the root.
    const juce::File noSamples ("/Volumes/External/Content/Real Crashes/Plinq Crash 001.wav");
    EXPECT_EQ (content::relocate (noSamples), noSamples);
}

// With two "/Samples/" parts the longer remainder is tried first, then the shorter one.
TEST_F (ContentLibrary, RelocateTriesTheLongerRemainderFirst)
{
    // The two remainders are "Samples/Kits/Samples/Real Rides/Plinq Ride 003.wav" and
    // "Samples/Real Rides/Plinq Ride 003.wav". Only the shorter is installed at first; once both
    // are, the longer must win.
    const juce::File moved ("/Volumes/Old/Samples/Kits/Samples/Real Rides/Plinq Ride 003.wav");
    const auto shorter = install ("Samples/Real Rides/Plinq Ride 003.wav");
    EXPECT_EQ (content::relocate (moved), shorter);

    const auto longer = install ("Samples/Kits/Samples/Real Rides/Plinq Ride 003.wav");
    EXPECT_EQ (content::relocate (moved), longer);
}

// The part of an outside path that is joined below the root never leads out of it, and only regular files
// are handed on to be opened.
TEST_F (ContentLibrary, RelocateStaysInsideTheRoot)
{
    const auto outside = home.folder.getChildFile ("secret.wav");
    ASSERT_TRUE (outside.replaceWithText ("RIFF"));
    ASSERT_TRUE (root.getChildFile ("Samples/Real Metals").createDirectory().wasOk());
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("Samples/Real Metals/Link.wav"), true));
    ASSERT_EQ (::mkfifo (root.getChildFile ("Samples/Real Metals/Pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (root.getChildFile ("Samples/Real Metals/Folder.wav").createDirectory().wasOk());

    // With backslashes read as separators, the first two paths give "Samples/../../../secret.wav",
    // which climbs from the root through the library to the existing file in the home. The other
    // three stay below the root by name but end at a link leading out, a FIFO and a folder.
    for (const juce::String path : { juce::String ("/x/Samples\\..\\..\\..\\secret.wav"),
                                     juce::String ("/x\\Samples\\..\\..\\..\\secret.wav"),
                                     juce::String ("/x/Samples/Real Metals/Link.wav"),
                                     juce::String ("/x/Samples/Real Metals/Pipe.wav"),
                                     juce::String ("/x/Samples/Real Metals/Folder.wav") })
    {
        SCOPED_TRACE (path);
        const juce::File request (path);
        // An existing file would be returned as it is, and the check below would then pass without
        // testing anything.
        ASSERT_FALSE (request.existsAsFile());
        EXPECT_EQ (content::relocate (request), request);
    }
}

TEST (ContentRepair, MissingSamplePathIsRelocatedWhenNoFactoryFileApplies)
{
    testsupport::ScopedTestHome home;
    ScopedContentDir dir (home.folder.getChildFile ("Library").getFullPathName().toRawUTF8());
    const auto installed = home.folder.getChildFile ("Library/Plinq/Samples/Real Shakers/Plinq Shaker 012.wav");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (installed.replaceWithText ("RIFF"));

    const juce::File saved ("/media/old/Content/Samples/Real Shakers/Plinq Shaker 012.wav");
    // The same relocation, reached through the repair of a saved sample path: success gives the
    // installed file and no error text.
    const auto repaired = koband::repairSamplePath (saved);
    EXPECT_EQ (repaired.file, installed);
    EXPECT_TRUE (repaired.error.isEmpty());
}
