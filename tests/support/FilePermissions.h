#pragma once

#include <juce_core/juce_core.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport
{
// Makes file permissions count for the calling thread while it lives, also when the tests run as root:
// root's permission override (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH) leaves the thread's effective set
// and is put back at the end. Without it a folder made read-only would still take files.
class ScopedFilePermissionsEnforced
{
public:
    ScopedFilePermissionsEnforced()
    {
        if (syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed = syscall (SYS_capset, &header, reduced) == 0;
    }

    ~ScopedFilePermissionsEnforced()
    {
        if (changed)
            syscall (SYS_capset, &header, saved);
    }

    // Whether a folder made read-only really refuses new files now.
    static bool refusesWrites (const juce::File& readOnlyFolder)
    {
        const auto probe = readOnlyFolder.getChildFile (".probe");
        if (probe.create().wasOk())
        {
            probe.deleteFile();
            return false;
        }
        return true;
    }

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool changed = false;
};

// Makes a folder read-only (r-x) while it lives and writable again afterwards.
class ScopedReadOnlyFolder
{
public:
    explicit ScopedReadOnlyFolder (const juce::File& f) : folder (f) { ::chmod (folder.getFullPathName().toRawUTF8(), 0555); }
    ~ScopedReadOnlyFolder() { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); }

private:
    juce::File folder;
};
} // namespace testsupport
