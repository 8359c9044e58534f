#include "FuzzTarget.h"
#include "FuzzSupport.h"
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace plinqfuzz
{
std::vector<Target>& registry()
{
    static std::vector<Target> targets;
    return targets;
}

void fail (const char* what)
{
    std::fprintf (stderr, "fuzz target invariant broken: %s\n", what);
    std::abort();
}

juce::File scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("plinq-fuzz-" + juce::String ((int) ::getpid()));
        f.createDirectory();
        return f;
    }();
    return folder;
}

juce::File writeScratchFile (const juce::String& name, const uint8_t* data, size_t size)
{
    const auto file = scratchFolder().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

KobandAudioProcessor*& currentProcessor()
{
    static KobandAudioProcessor* current = nullptr;
    return current;
}

KobandAudioProcessor& processor()
{
    if (currentProcessor() == nullptr)
        fail ("no processor was set up");
    return *currentProcessor();
}

void waitForLoader()
{
    if (processor().loaderPool.getNumJobs() == 0)
        return;
    juce::WaitableEvent done;
    processor().loaderPool.addJob ([&done] { done.signal(); });
    done.wait (-1);
}
} // namespace plinqfuzz

#if PLINQ_LIBFUZZER
// A fuzzer is its own program: JUCE is set up as the application does it, and the data folder is an empty
// scratch folder, so no preset or favourite of the machine's user is read or changed.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto home = plinqfuzz::scratchFolder().getChildFile ("home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    // Never shut down: the fuzzer ends the program with exit(), after the statics JUCE's shutdown would use.
    juce::initialiseJuce_GUI();
    plinqfuzz::currentProcessor() = new KobandAudioProcessor(); // lives as long as the fuzzer
    plinqfuzz::processor().prepareToPlay (48000.0, 512);
    return 0;
}
#endif
