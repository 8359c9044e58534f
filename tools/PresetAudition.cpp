// Renders factory presets as a user auditions them and prints their figures, one JSON object per line, then
// one line per broken listening rule:
//     PlinqPresetAudition LIST.json         every preset of a list in the factory JSON format
//     PlinqPresetAudition --fit LIST.json   first sets each preset's output level to its target ("output",
//                                           in hundredths of a dB, on each preset's line); content presets
//                                           are left as they are, unrendered
//     PlinqPresetAudition --wav NAME OUT.wav LIST.json   writes one preset's hit as a 32-bit float WAV file
// The factory preset generator runs it with --fit to set the presets' levels.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include "tools/PresetRender.h"
#include "tools/PresetRules.h"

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

int writeHit (const std::vector<koband::presets::FactoryPreset>& list, const juce::String& name, const juce::File& target)
{
    for (const auto& preset : list)
    {
        if (preset.name != name)
            continue;
        const auto hit = koband::audition::renderPreset (preset);
        target.deleteFile();
        auto stream = target.createOutputStream();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        if (stream != nullptr)
            writer.reset (format.createWriterFor (stream.get(), koband::audition::Audition::sampleRate, 2, 32, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (hit, 0, hit.getNumSamples()))
        {
            std::fprintf (stderr, "cannot write %s\n", target.getFullPathName().toRawUTF8());
            return 1;
        }
        return 0;
    }
    std::fprintf (stderr, "no preset named %s\n", name.toRawUTF8());
    return 1;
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
    const bool fit = argc == 3 && juce::String (argv[1]) == "--fit";
    const bool wav = argc == 5 && juce::String (argv[1]) == "--wav";
    if (argc != 2 && ! fit && ! wav)
    {
        std::fprintf (stderr, "usage: %s [--fit | --wav NAME OUT.wav] LIST.json\n", argv[0]);
        return 2;
    }
    const char* listArgument = argv[argc - 1];

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File listFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (listArgument)));
    if (! listFile.existsAsFile())
    {
        std::fprintf (stderr, "no such file: %s\n", listArgument);
        return 2;
    }

    using namespace koband::audition;
    const auto list = koband::presets::parseFactoryList (listFile.loadFileAsString());
    if (wav)
        return writeHit (list, juce::String::fromUTF8 (argv[2]),
                         juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])));

    std::vector<Fitted> fits;
    std::vector<HitFigures> figures;
    if (fit)
    {
        fits = fitAll (list, auditionThreads());
        for (const auto& f : fits)
            figures.push_back (f.figures);
    }
    else
    {
        figures = auditionAll (list, auditionThreads());
    }

    for (size_t i = 0; i < list.size(); ++i)
    {
        auto line = figuresJson ((int) i, list[i], figures[i]);
        if (fit && ! fits[i].rendered)
            line = "{\"index\": " + juce::String ((int) i) + ", \"name\": " + juce::JSON::toString (list[i].name) + ", \"rendered\": false}";
        else if (fit && ! hasFixedLevel (list[i]) && ! figures[i].silent)
            line = line.dropLastCharacters (1) + ", \"output\": " + juce::String (juce::roundToInt (fits[i].outputDb * 100.0)) + "}";
        std::printf ("%s\n", line.toRawUTF8());
    }

    // The rules read only names and categories from the list, so a fitted list is judged by its new figures.
    for (const auto& failure : judge (list, figures))
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("failure", failure.rule);
        o->setProperty ("preset", failure.preset);
        o->setProperty ("detail", failure.detail);
        std::printf ("%s\n", juce::JSON::toString (juce::var (o), true).toRawUTF8());
    }
    std::fflush (stdout);
    return 0;
}
