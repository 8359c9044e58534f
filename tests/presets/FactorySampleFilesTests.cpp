// The factory sample files on disk: writing out, verifying and repairing them, and mapping old factory
// sample paths onto them.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "presets/ContentFolders.h"
#include "support/TestHome.h"
#include "support/FileSizeLimit.h"
#include "KobandSamples.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
namespace fs = koband::factorySamples;

const juce::String crashName ("Plinq Crash Dark 01.wav");

juce::MemoryBlock embedded (const juce::String& fileName)
{
    for (int i = 0; i < KobandSamples::namedResourceListSize; ++i)
        if (fileName == KobandSamples::originalFilenames[i])
        {
            int size = 0;
            const char* data = KobandSamples::getNamedResource (KobandSamples::namedResourceList[i], size);
            return { data, (size_t) size };
        }
    return {};
}

bool holdsEmbedded (const juce::File& file, const juce::String& name)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && bytes == embedded (name);
}

void overwriteSameSize (const juce::File& file)
{
    juce::MemoryBlock garbage ((size_t) file.getSize(), true);
    ASSERT_TRUE (file.replaceWithData (garbage.getData(), garbage.getSize()));
}

class FactorySampleFiles : public ::testing::Test
{
protected:
    void SetUp() override { fs::detail::forgetVerifiedFiles(); }

    juce::File samplesFolder() const { return home.appFolder().getChildFile ("Samples"); }

    testsupport::ScopedTestHome home;
};
} // namespace

TEST_F (FactorySampleFiles, NamesAreTheEmbeddedFilesSortedIgnoringCase)
{
    const auto names = fs::names();
    ASSERT_EQ (names.size(), 125);
    EXPECT_EQ (names[0], "Plinq Closed Hat Bright 19.wav");
    EXPECT_EQ (names[124], "Plinq Tick Warm 08.wav");
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (names[i], juce::String (KobandSamples::originalFilenames[i]));
        if (i > 0)
            EXPECT_LT (names[i - 1].compareIgnoreCase (names[i]), 0);
    }
    EXPECT_EQ (fs::folder(), samplesFolder());
    EXPECT_FALSE (samplesFolder().exists()) << "folder() does not create the folder";
}

// First use on a fresh machine writes the file; later requests in the run trust a file of the right size
// (a same-size change goes unnoticed) but rewrite one that was truncated or removed.
TEST_F (FactorySampleFiles, FileIsWrittenOnceAndRepairedWhenItsSizeChanges)
{
    ASSERT_FALSE (home.appFolder().exists());

    const auto file = fs::fileFor (crashName);
    EXPECT_EQ (file, samplesFolder().getChildFile (crashName));
    EXPECT_TRUE (holdsEmbedded (file, crashName));
    EXPECT_EQ (samplesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "only the sample itself, no temporary file, is left in the folder";

    overwriteSameSize (file);
    EXPECT_EQ (fs::fileFor (crashName), file);
    EXPECT_FALSE (holdsEmbedded (file, crashName)) << "a verified file of the right size is not read again";

    ASSERT_TRUE (file.replaceWithData ("RIFF", 4));
    EXPECT_EQ (fs::fileFor (crashName), file);
    EXPECT_TRUE (holdsEmbedded (file, crashName));

    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (fs::fileFor (crashName), file);
    EXPECT_TRUE (holdsEmbedded (file, crashName));
}

TEST_F (FactorySampleFiles, FileAlteredBeforeFirstUseIsRewritten)
{
    const auto file = samplesFolder().getChildFile (crashName);
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const auto bytes = embedded (crashName);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    overwriteSameSize (file);

    EXPECT_EQ (fs::fileFor (crashName), file);
    EXPECT_TRUE (holdsEmbedded (file, crashName));
}

TEST_F (FactorySampleFiles, OnlyExactEmbeddedNamesAreWritten)
{
    for (const juce::String name : { "plinq crash dark 01.wav", "Plinq Crash Dark 01.WAV", "Plinq Crash Dark 99.wav",
                                     "Plinq_Crash_Dark_01_wav", "", "../Plinq Crash Dark 01.wav" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (fs::fileFor (name), juce::File());
        const auto status = fs::fileForWithStatus (name);
        EXPECT_EQ (status.file, juce::File());
        EXPECT_TRUE (status.error.isEmpty());
    }
    EXPECT_FALSE (home.appFolder().exists()) << "nothing is written for a name that is not embedded";
}

// A sample that cannot be put on disk yields no file and says why; the next request tries again.
TEST_F (FactorySampleFiles, UnwritableSampleReportsWhyAndIsRetried)
{
    ASSERT_TRUE (home.appFolder().createDirectory().wasOk());
    ASSERT_TRUE (samplesFolder().replaceWithText ("a file where the folder belongs"));

    const auto status = fs::fileForWithStatus (crashName);
    EXPECT_EQ (status.file, juce::File());
    EXPECT_EQ (status.error, fs::writeFailureMessage (crashName));
    EXPECT_TRUE (status.error.startsWith (crashName + " could not be written to ")) << status.error;
    EXPECT_TRUE (status.error.contains (samplesFolder().getFullPathName()));
    EXPECT_EQ (fs::fileFor (crashName), juce::File());

    ASSERT_TRUE (samplesFolder().deleteFile());
    EXPECT_TRUE (holdsEmbedded (fs::fileFor (crashName), crashName));
}

// A write that runs out of space must not leave a truncated sample that later passes as written.
TEST_F (FactorySampleFiles, FullDiskLeavesNoTruncatedSample)
{
    ASSERT_TRUE (samplesFolder().createDirectory().wasOk());
    const auto target = samplesFolder().getChildFile (crashName);

    koband::SampleLookup status;
    {
        testsupport::ScopedFileSizeLimit full (4096);
        status = fs::fileForWithStatus (crashName);
    }
    EXPECT_EQ (status.file, juce::File());
    EXPECT_FALSE (status.error.isEmpty());
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (samplesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "temporary file left";

    EXPECT_TRUE (holdsEmbedded (fs::fileFor (crashName), crashName));
}

// Factory sample paths of this and earlier versions map onto the current file; other paths stay as they are.
TEST_F (FactorySampleFiles, ResolveMapsOldFactoryPathsOnly)
{
    const auto maker = home.folder.getChildFile (".config/Orlam Media");
    const auto current = samplesFolder().getChildFile (crashName);

    struct Case
    {
        juce::File path;
        bool mapped;
    };
    const Case cases[] = {
        { maker.getChildFile ("Vesko/Samples/Orlam Crash Dark 01.wav"), true },
        { maker.getChildFile ("Vesko/Samples/Plinq Crash Dark 01.wav"), true },
        { juce::File ("/Volumes/Old Disk/Orlam Media/Anything/Samples/Plinq Crash Dark 01.wav"), true },
        { maker.getChildFile ("Plinq/Samples/Plinq Crash Dark 01.wav"), true },
        { maker.getChildFile ("Vesko/Samples/Orlam Crash Dark 99.wav"), false },
        { maker.getChildFile ("Vesko/Samples/Plinq Crash Dark 99.wav"), false },
        { maker.getChildFile ("Vesko/Samples/plinq crash dark 01.wav"), false },
        { maker.getChildFile ("Vesko/samples/Plinq Crash Dark 01.wav"), false },
        { home.folder.getChildFile ("Other Maker/Vesko/Samples/Plinq Crash Dark 01.wav"), false },
        { home.folder.getChildFile ("orlam media/Vesko/Samples/Plinq Crash Dark 01.wav"), false },
        { maker.getChildFile ("Samples/Plinq Crash Dark 01.wav"), false },
        { home.folder.getChildFile ("Plinq Crash Dark 01.wav"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path.getFullPathName());
        const auto result = fs::resolve (c.path);
        EXPECT_EQ (result, c.mapped ? current : c.path);
        if (c.mapped)
            EXPECT_TRUE (holdsEmbedded (result, crashName));
    }
}

// On Linux paths that differ only in letter case name different files. The repair keeps the factory file
// that resolve found even when its path differs from the request only in case, instead of treating it as
// unchanged and losing it to the content-library lookup.
TEST_F (FactorySampleFiles, RepairKeepsAFactoryFileWhosePathDiffersOnlyInCase)
{
    const auto requested = home.folder.getChildFile (".config/Orlam Media/plinq/Samples").getChildFile (crashName);
    const auto current = samplesFolder().getChildFile (crashName);
    ASSERT_TRUE (requested.getFullPathName().equalsIgnoreCase (current.getFullPathName()));
    ASSERT_NE (requested, current);

    const auto repaired = koband::repairSamplePath (requested);
    EXPECT_EQ (repaired.file, current);
    EXPECT_TRUE (repaired.error.isEmpty());
    EXPECT_TRUE (holdsEmbedded (repaired.file, crashName));

    // A file that is neither a factory path nor in the content library comes back unchanged.
    const auto elsewhere = home.folder.getChildFile ("Drums/kick.wav");
    EXPECT_EQ (koband::repairSamplePath (elsewhere).file, elsewhere);
}

TEST_F (FactorySampleFiles, ResolveReportsAFactorySampleThatCannotBeWritten)
{
    ASSERT_TRUE (home.appFolder().createDirectory().wasOk());
    ASSERT_TRUE (samplesFolder().replaceWithText ("blocked"));
    const auto old = home.folder.getChildFile (".config/Orlam Media/Vesko/Samples/Orlam Crash Dark 01.wav");

    EXPECT_EQ (fs::resolve (old), old);
    const auto status = fs::resolveWithStatus (old);
    EXPECT_EQ (status.file, old);
    EXPECT_EQ (status.error, fs::writeFailureMessage (crashName));

    const auto repaired = koband::repairSamplePath (old);
    EXPECT_EQ (repaired.file, old);
    EXPECT_EQ (repaired.error, fs::writeFailureMessage (crashName));

    EXPECT_TRUE (fs::resolveWithStatus (home.folder.getChildFile ("kick.wav")).error.isEmpty());
}

// The message thread and the loader thread ask for factory samples at the same time: every caller gets a
// complete file.
TEST_F (FactorySampleFiles, ConcurrentRequestsAllGetCompleteFiles)
{
    const auto names = fs::names();
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < 12; ++i)
            {
                const auto& name = names[(i * 7 + t) % 6];
                const auto file = (i % 2 == 0) ? fs::fileFor (name)
                                               : fs::resolve (home.folder.getChildFile (".config/Orlam Media/Vesko/Samples").getChildFile (name));
                if (file.getSize() != embedded (name).getSize())
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (holdsEmbedded (samplesFolder().getChildFile (names[i]), names[i])) << names[i];
    EXPECT_EQ (samplesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 6);
}
