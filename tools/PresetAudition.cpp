// Renders factory presets as a user auditions them and prints their figures, one JSON object per line, then
// one line per broken listening rule:
//     PlinqPresetAudition LIST.json         every preset of a list in the factory JSON format
//     PlinqPresetAudition --fit [--cache FILE] LIST.json
//                                           first sets each preset's output level to its target ("output",
//                                           in hundredths of a dB, on each preset's line); content presets
//                                           are left as they are, unrendered; presets count as alike a margin
//                                           before the rule does. With --cache, the figures of presets that
//                                           an earlier run with that file fitted are taken from it, and this
//                                           run's are added
//     PlinqPresetAudition --wav NAME OUT.wav LIST.json   writes one preset's hit as a 32-bit float WAV file
//     PlinqPresetAudition --near CANDIDATES.json --cache FILE LIST.json
//                                           renders each candidate (a preset as it would be after a change, at
//                                           its own output level; from the cache when it is there) and prints,
//                                           one line each, how near it would come to the list's presets other
//                                           than the one of its own name: the nearest distance, and every preset
//                                           it would sound like (with the fit's margin). The list's figures come
//                                           from the cache where an earlier --fit run left them
// The factory preset generator runs it with --fit to set the presets' levels, and again, with one cache, each
// time it has changed a few presets; with --near, to try the changes it might make before it makes one.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include "tools/PresetRender.h"
#include "tools/PresetRules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace
{
using koband::audition::HitFigures;

// The figures that a line of figures holds, by their names there.
const std::pair<const char*, double HitFigures::*> numberFigures[] = {
    { "level", &HitFigures::levelDb },        { "peak", &HitFigures::truePeakDb },
    { "centroid", &HitFigures::centroidHz },  { "transient", &HitFigures::transientDb },
    { "ring", &HitFigures::ringMs },          { "balance", &HitFigures::balanceDb },
    { "abruptAt", &HitFigures::abruptAtMs },  { "abruptFrom", &HitFigures::abruptFromDb },
    { "abruptDrop", &HitFigures::abruptDropDb }, { "length", &HitFigures::lengthMs },
};
const std::pair<const char*, bool HitFigures::*> switchFigures[] = { { "silent", &HitFigures::silent },
                                                                     { "abrupt", &HitFigures::abruptEnd } };

// A hit's figures as properties of a JSON object: rounded to thousandths to be read, or exact and with the
// envelope and the spectrum for the cache.
void setFigures (juce::DynamicObject& o, const HitFigures& f, bool exact)
{
    for (const auto& [name, member] : switchFigures)
        o.setProperty (name, f.*member);
    for (const auto& [name, member] : numberFigures)
        o.setProperty (name, exact ? f.*member : std::round (f.*member * 1000.0) / 1000.0);
    if (! exact)
        return;
    juce::Array<juce::var> envelope, bands;
    for (auto e : f.envelopeDb)
        envelope.add (e);
    for (auto b : f.bandsDb)
        bands.add (b);
    o.setProperty ("envelope", envelope);
    o.setProperty ("bands", bands);
}

HitFigures figuresOf (const juce::var& v)
{
    HitFigures f;
    for (const auto& [name, member] : switchFigures)
        f.*member = v[name];
    for (const auto& [name, member] : numberFigures)
        f.*member = v[name];
    if (const auto* envelope = v["envelope"].getArray())
        for (const auto& e : *envelope)
            f.envelopeDb.push_back (e);
    if (const auto* bands = v["bands"].getArray())
        for (int b = 0; b < bands->size() && b < (int) f.bandsDb.size(); ++b)
            f.bandsDb[(size_t) b] = (*bands)[b];
    return f;
}

juce::String figuresJson (int index, const koband::presets::FactoryPreset& preset, const HitFigures& f)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("index", index);
    o->setProperty ("name", preset.name);
    setFigures (*o, f, false);
    return juce::JSON::toString (juce::var (o), true);
}

juce::var cacheEntry (const juce::String& key, const HitFigures& f)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("key", key);
    setFigures (*o, f, true);
    return juce::var (o);
}

// Figures that earlier runs measured, by what a preset plays: its sample and its values (the exact floats,
// in the order of their ids), whatever its name. Rendering is deterministic, so they are the figures a new
// rendering would give.
class FiguresCache
{
public:
    explicit FiguresCache (const juce::File& f) : file (f)
    {
        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        {
            const auto entry = juce::JSON::parse (line);
            if (entry.isObject())
                known[entry["key"].toString()] = figuresOf (entry);
        }
    }

    // The preset's figures, from the cache or rendered.
    HitFigures audition (const koband::presets::FactoryPreset& preset) const
    {
        const auto found = known.find (keyOf (preset));
        return found != known.end() ? found->second : koband::audition::auditionPreset (preset);
    }

    void add (const koband::presets::FactoryPreset& played, const HitFigures& figures)
    {
        known[keyOf (played)] = figures;
    }

    bool save() const
    {
        juce::String text;
        for (const auto& [key, figures] : known)
            text << juce::JSON::toString (cacheEntry (key, figures), true) << "\n";
        return file.replaceWithText (text);
    }

private:
    static juce::String keyOf (const koband::presets::FactoryPreset& preset)
    {
        auto values = preset.values;
        std::sort (values.begin(), values.end());
        juce::String key = preset.sample + "|" + preset.content;
        for (const auto& [id, value] : values)
        {
            uint32_t bits = 0;
            std::memcpy (&bits, &value, sizeof bits);
            key << "|" << id << "=" << juce::String::toHexString ((int) bits);
        }
        return key;
    }

    juce::File file;
    std::map<juce::String, HitFigures> known;
};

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

// How near each candidate would come to the presets of the list that sound without the library, as the rule on
// presets that sound alike compares them: a line per candidate.
void printNearness (const std::vector<koband::presets::FactoryPreset>& list,
                    const std::vector<koband::presets::FactoryPreset>& candidates, const FiguresCache& cache)
{
    using namespace koband::audition;
    std::vector<HitFigures> figures (list.size()), tried (candidates.size());
    inParallel (list.size(), auditionThreads(), [&] (size_t i)
    {
        if (list[i].content.isEmpty())
            figures[i] = cache.audition (list[i]);
    });
    inParallel (candidates.size(), auditionThreads(), [&] (size_t c) { tried[c] = cache.audition (candidates[c]); });
    const double alike = rules::distinctDb + rules::distinctMarginDb;

    for (size_t c = 0; c < candidates.size(); ++c)
    {
        auto* near = new juce::DynamicObject();
        double nearest = 1000.0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].content.isNotEmpty() || figures[i].silent || list[i].name == candidates[c].name)
                continue;
            const double distance = tried[c].silent ? 0.0 : soundDistanceDb (tried[c], figures[i]);
            nearest = std::min (nearest, distance);
            if (distance < alike)
                near->setProperty (list[i].name, std::round (distance * 1000.0) / 1000.0);
        }
        auto* o = new juce::DynamicObject();
        o->setProperty ("candidate", (int) c);
        o->setProperty ("name", candidates[c].name);
        o->setProperty ("nearest", std::round (nearest * 1000.0) / 1000.0);
        o->setProperty ("near", juce::var (near));
        std::printf ("%s\n", juce::JSON::toString (juce::var (o), true).toRawUTF8());
    }
    std::fflush (stdout);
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
    const bool cached = argc == 5 && juce::String (argv[2]) == "--cache";
    const bool fit = (argc == 3 || cached) && juce::String (argv[1]) == "--fit";
    const bool wav = argc == 5 && juce::String (argv[1]) == "--wav";
    const bool near = argc == 6 && juce::String (argv[1]) == "--near" && juce::String (argv[3]) == "--cache";
    if (argc != 2 && ! fit && ! wav && ! near)
    {
        std::fprintf (stderr, "usage: %s [--fit [--cache FILE] | --wav NAME OUT.wav | --near CANDIDATES.json"
                              " --cache FILE] LIST.json\n", argv[0]);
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
    if (near)
    {
        auto argument = [] (const char* a)
        { return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (a)); };
        const auto candidates = argument (argv[2]);
        if (! candidates.existsAsFile())
        {
            std::fprintf (stderr, "no such file: %s\n", argv[2]);
            return 2;
        }
        printNearness (list, koband::presets::parseFactoryList (candidates.loadFileAsString()), FiguresCache (argument (argv[4])));
        return 0;
    }

    std::vector<Fitted> fits;
    std::vector<HitFigures> figures;
    if (fit)
    {
        std::optional<FiguresCache> cache;
        if (cached)
            cache.emplace (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])));
        fits = cache ? fitAll (list, auditionThreads(), [&] (const auto& preset) { return cache->audition (preset); })
                     : fitAll (list, auditionThreads());
        for (size_t i = 0; i < list.size(); ++i)
        {
            figures.push_back (fits[i].figures);
            if (cache && fits[i].rendered)
                cache->add (fittedPreset (list[i], fits[i]), fits[i].figures);
        }
        if (cache && ! cache->save())
        {
            std::fprintf (stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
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
        else if (fit && levelWasFitted (list[i], fits[i]))
            line = line.dropLastCharacters (1) + ", \"output\": " + juce::String (juce::roundToInt (fits[i].outputDb * 100.0)) + "}";
        std::printf ("%s\n", line.toRawUTF8());
    }

    // The rules read only names and categories from the list, so a fitted list is judged by its new figures.
    // The generator, which fits, keeps its presets a margin further apart than the rule asks.
    const double distinctDb = rules::distinctDb + (fit ? rules::distinctMarginDb : 0.0);
    for (const auto& failure : judge (list, figures, distinctDb))
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("failure", failure.rule);
        o->setProperty ("preset", failure.preset);
        o->setProperty ("detail", failure.detail);
        if (failure.other.isNotEmpty())
            o->setProperty ("other", failure.other);
        std::printf ("%s\n", juce::JSON::toString (juce::var (o), true).toRawUTF8());
    }
    std::fflush (stdout);
    return 0;
}
