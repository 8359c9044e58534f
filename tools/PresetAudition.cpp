// Renders factory presets as a user auditions them and prints their figures, one JSON object per line:
//     PlinqPresetAudition LIST.json        every preset of a list in the factory JSON format
// The factory preset generator runs it to set the presets' levels.
#include <juce_events/juce_events.h>
#include "tools/PresetRender.h"

#include <cstdio>
#include <cstdlib>

namespace
{
juce::String figuresJson (int index, const koband::presets::FactoryPreset& preset, const koband::audition::HitFigures& f)
{
    auto* o = new juce::DynamicObject();
    auto number = [] (double v) { return juce::var (std::round (v * 1000.0) / 1000.0); };
    o->setProperty ("index", index);
    o->setProperty ("name", preset.name);
    o->setProperty ("silent", f.silent);
    o->setProperty ("level", number (f.levelDb));
    o->setProperty ("peak", number (f.truePeakDb));
    o->setProperty ("centroid", number (f.centroidHz));
    o->setProperty ("transient", number (f.transientDb));
    o->setProperty ("ring", number (f.ringMs));
    o->setProperty ("balance", number (f.balanceDb));
    o->setProperty ("abrupt", f.abruptEnd);
    o->setProperty ("abruptAt", number (f.abruptAtMs));
    o->setProperty ("abruptFrom", number (f.abruptFromDb));
    o->setProperty ("abruptDrop", number (f.abruptDropDb));
    o->setProperty ("length", number (f.lengthMs));
    return juce::JSON::toString (juce::var (o), true);
}

// A private data folder for the run, so that the processor never reads a default preset of this machine's user.
struct PrivateHome
{
    juce::TemporaryFile folder { "plinq-audition" };

    PrivateHome()
    {
        folder.getFile().createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~PrivateHome() { folder.getFile().deleteRecursively(); }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s LIST.json\n", argv[0]);
        return 2;
    }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File listFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (! listFile.existsAsFile())
    {
        std::fprintf (stderr, "no such file: %s\n", argv[1]);
        return 2;
    }

    const auto list = koband::presets::parseFactoryList (listFile.loadFileAsString());
    const auto figures = koband::audition::auditionAll (list, koband::audition::auditionThreads());
    for (size_t i = 0; i < list.size(); ++i)
        std::printf ("%s\n", figuresJson ((int) i, list[i], figures[i]).toRawUTF8());
    std::fflush (stdout);
    return 0;
}
