#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>
#include <unistd.h>

namespace testsupport
{
// A new folder under the temporary folder, created at once. Tests run as parallel processes, so the name
// carries the process id and a random part: two processes can never pick the same folder.
inline juce::File makeUniqueTempFolder (const juce::String& prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (;;)
    {
        auto folder = temp.getChildFile (prefix + "-" + juce::String ((int) getpid()) + "-"
                                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        if (! folder.exists() && folder.createDirectory())
            return folder;
    }
}

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the lifetime of the object, so a test sees
// an empty user data folder and never touches the real one.
class ScopedTestHome
{
public:
    ScopedTestHome()
        : folder (makeUniqueTempFolder ("plinq-home"))
    {
        oldHome = std::getenv ("HOME") ? std::getenv ("HOME") : "";
        oldConfig = std::getenv ("XDG_CONFIG_HOME") ? std::getenv ("XDG_CONFIG_HOME") : "";
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTestHome()
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        if (oldConfig.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File appFolder() const { return folder.getChildFile (".config/Orlam Media/Plinq"); }

    juce::File folder;

private:
    juce::String oldHome, oldConfig;
};
} // namespace testsupport
