#include "presets/FactorySamples.h"
#include "presets/LegacyFolders.h"
#include "presets/PathChecks.h"

#if PLINQ_HAS_KobandSamples
 #include "KobandSamples.h"
#endif

#include <cstring>

namespace koband::factorySamples
{
namespace
{
struct Embedded
{
    const char* data = nullptr;
    int size = 0;
};

// The embedded bytes for an exact file name; no data when the name is not an embedded sample.
Embedded embeddedFor (const juce::String& name)
{
#if PLINQ_HAS_KobandSamples
    for (int i = 0; i < KobandSamples::namedResourceListSize; ++i)
    {
        const auto* resource = KobandSamples::namedResourceList[i];
        const auto* fileName = KobandSamples::getNamedResourceOriginalFilename (resource);
        if (fileName != nullptr && name == juce::String::fromUTF8 (fileName))
        {
            Embedded e;
            e.data = KobandSamples::getNamedResource (resource, e.size);
            return e;
        }
    }
#else
    juce::ignoreUnused (name);
#endif
    return {};
}

// State kept for the whole run: the lock around every check and write of the files, and the names whose
// files this run has already compared byte for byte or written.
struct VerifiedFiles
{
    juce::CriticalSection lock;
    juce::StringArray names;
};

VerifiedFiles& verified()
{
    static VerifiedFiles state;
    return state;
}

bool hasContent (const juce::File& file, const Embedded& e)
{
    if (! pathChecks::isRegularFile (file) || file.getSize() != (juce::int64) e.size)
        return false;

    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && bytes.getSize() == (size_t) e.size
           && std::memcmp (bytes.getData(), e.data, (size_t) e.size) == 0;
}

// Writes the bytes to a temporary file beside the target and moves it into place only when every byte
// reached the disk, so a full disk never leaves a truncated sample that later passes as written.
bool writeWhole (const juce::File& target, const Embedded& e)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (e.data, (size_t) e.size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (temp.getFile().getSize() != (juce::int64) e.size)
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

// The factory sample file for name, written or verified as needed; sets failed when an embedded sample
// could not be put on disk.
juce::File provide (const juce::String& name, bool& failed)
{
    failed = false;
    const auto e = embeddedFor (name);
    if (e.data == nullptr)
        return {};

    const auto target = folder().getChildFile (name);
    auto& state = verified();
    const juce::ScopedLock sl (state.lock);

    if (state.names.contains (name) && pathChecks::isRegularFile (target) && target.getSize() == (juce::int64) e.size)
        return target;

    if (hasContent (target, e))
    {
        state.names.addIfNotAlreadyThere (name);
        return target;
    }

    if (! target.getParentDirectory().createDirectory().wasOk() || ! writeWhole (target, e))
    {
        failed = true;
        return {};
    }

    state.names.addIfNotAlreadyThere (name);
    return target;
}
} // namespace

juce::StringArray names()
{
    juce::StringArray list;
#if PLINQ_HAS_KobandSamples
    for (int i = 0; i < KobandSamples::namedResourceListSize; ++i)
    {
        const auto* fileName = KobandSamples::getNamedResourceOriginalFilename (KobandSamples::namedResourceList[i]);
        if (fileName == nullptr)
            continue;
        const auto name = juce::String::fromUTF8 (fileName);
        if (name.endsWithIgnoreCase (".wav"))
            list.add (name);
    }
#endif
    list.sort (true);
    return list;
}

juce::File folder()
{
    legacyFolders::migrateProductFolder();
    return dataFolder().getChildFile ("Samples");
}

juce::String writeFailureMessage (const juce::String& name)
{
    return name + " could not be written to " + dataFolder().getChildFile ("Samples").getFullPathName()
           + " - check the free disk space and the folder's permissions.";
}

SampleLookup fileForWithStatus (const juce::String& name)
{
    bool failed = false;
    SampleLookup result;
    result.file = provide (name, failed);
    if (failed)
        result.error = writeFailureMessage (name);
    return result;
}

juce::File fileFor (const juce::String& name) { return fileForWithStatus (name).file; }

EmbeddedBytes embeddedBytesFor (const juce::File& file)
{
    if (file.getParentDirectory() != folder())
        return {};
    const auto e = embeddedFor (file.getFileName());
    return { e.data, e.size };
}

SampleLookup resolveWithStatus (const juce::File& file)
{
    SampleLookup unchanged { file, {} };

    const auto samplesFolder = file.getParentDirectory();
    if (samplesFolder.getFileName() != "Samples")
        return unchanged;
    if (samplesFolder.getParentDirectory().getParentDirectory().getFileName() != "Orlam Media")
        return unchanged;

    const auto known = names();
    const auto fileName = file.getFileName();
    juce::String candidate;
    if (known.contains (fileName, false))
        candidate = fileName;
    else if (fileName.startsWith ("Orlam ") && known.contains ("Plinq" + fileName.substring (5), false))
        candidate = "Plinq" + fileName.substring (5);

    if (candidate.isEmpty())
        return unchanged;

    const auto provided = fileForWithStatus (candidate);
    if (pathChecks::isRegularFile (provided.file))
        return { provided.file, {} };

    unchanged.error = provided.error;
    return unchanged;
}

juce::File resolve (const juce::File& file) { return resolveWithStatus (file).file; }

namespace detail
{
void forgetVerifiedFiles()
{
    auto& state = verified();
    const juce::ScopedLock sl (state.lock);
    state.names.clear();
}
} // namespace detail
} // namespace koband::factorySamples
