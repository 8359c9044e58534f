#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>

namespace testsupport
{
// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the lifetime of the object, so a test sees
// an empty user data folder and never touches the real one.
class ScopedTestHome
{
public:
    ScopedTestHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("plinq-home", {}, false))
    {
        folder.createDirectory();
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
