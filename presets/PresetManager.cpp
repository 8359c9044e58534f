#include "presets/PresetManager.h"
#include "presets/ContentFolders.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "plugin/PluginProcessor.h"
#include "engine/ParamReaders.h"
#include "engine/SafeInput.h"
#include "presets/PathChecks.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier presetNameProperty ("presetName");

juce::String idOf (juce::AudioProcessorParameter* param)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
        return withId->paramID;
    return {};
}
} // namespace

PresetManager::PresetManager (KobandAudioProcessor& p, juce::AudioProcessorValueTreeState& tree, juce::UndoManager* um)
    : processor (p), apvts (tree), undo (um)
{
    koband::legacyFolders::migrateProductFolder();
    appFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                    .getChildFile ("Orlam Media")
                    .getChildFile ("Plinq");
    presetsFolder = appFolder.getChildFile ("Presets");
}

PresetManager::~PresetManager() = default;

//==============================================================================
juce::String PresetManager::currentName() const
{
    if (! apvts.state.hasProperty (presetNameProperty))
        return "Init";
    return apvts.state.getProperty (presetNameProperty).toString();
}

void PresetManager::markLoaded (const juce::String& name)
{
    apvts.state.setProperty (presetNameProperty, name, nullptr);
    loadedFromUserFile = false;
    baseline.clear();
    for (auto* param : processor.getParameters())
        baseline.push_back (param->getValue());
}

bool PresetManager::isExcluded (const juce::String& id)
{
    return id.startsWith ("outClip") || id == "keyTrack";
}

int PresetManager::diceGroupOf (const juce::String& id)
{
    if (id.startsWith ("fx"))
        return 4;
    if (id.startsWith ("smp") || id == "layerMix")
        return 2;
    if (id == "output" || id == "velocitySens" || id == "vary" || id.startsWith ("pitchBend"))
        return 0;
    return 1;
}

void PresetManager::resetToDefaults()
{
    for (auto* param : processor.getParameters())
        if (! isExcluded (idOf (param)))
            param->setValueNotifyingHost (param->getDefaultValue());
}

void PresetManager::setReal (const juce::String& id, float value)
{
    if (isExcluded (id) || ! std::isfinite (value))
        return;
    if (auto* param = apvts.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

bool PresetManager::layerASilent() const
{
    const auto* mix = apvts.getRawParameterValue ("layerMix");
    return mix != nullptr && koband::layerAWeightFor (mix->load() / 100.0f) <= 0.0f;
}

//==============================================================================
// The tree writes parameter changes into the undo manager on its own timer. Flushing before the
// transaction keeps an earlier, still pending edit out of "Load preset"; flushing after it puts exactly
// the preset's changes into that step, so an undo right after a load reverts the load and nothing else.
void PresetManager::beginLoad()
{
    processor.flushParameterTree();
    if (undo != nullptr)
        undo->beginNewTransaction ("Load preset");
}

void PresetManager::endLoad (const juce::String& name)
{
    markLoaded (name);
    processor.flushParameterTree();
}

std::vector<PresetManager::Entry> PresetManager::entries() const
{
    const auto& list = koband::presets::factory();
    std::vector<Entry> result;
    result.reserve (list.size() + 16);

    for (size_t i = 0; i < list.size(); ++i)
        result.push_back ({ list[i].name, list[i].category, true, (int) i });

    // Listed without JUCE's folder iterator, which cannot hold a name that is not valid UTF-8 safely.
    juce::StringArray names;
    for (const auto& file : koband::safeInput::listFolder (presetsFolder))
        if (file.getFileName().endsWith (".xml") && koband::pathChecks::isRegularFile (file))
            names.add (file.getFileNameWithoutExtension());
    names.sort (true);

    for (int i = 0; i < names.size(); ++i)
        result.push_back ({ names[i], "User", false, i });

    return result;
}

juce::File PresetManager::sampleFileFor (const koband::presets::FactoryPreset& preset) const
{
    if (preset.content.isEmpty())
    {
        if (preset.sample.isEmpty())
            return {};
        auto lookup = koband::factorySamples::fileForWithStatus (preset.sample);
        sampleProblem = lookup.error;
        return lookup.file;
    }

    if (koband::content::has (preset.content))
        return koband::content::root().getChildFile (preset.content);
    return {};
}

std::optional<juce::File> PresetManager::apply (const Entry& entry)
{
    if (! entry.factory)
        return loadUserFile (userPresetFile (entry.name), entry.name);

    const auto& list = koband::presets::factory();
    if (entry.index < 0 || entry.index >= (int) list.size())
        return std::nullopt;

    const auto& preset = list[(size_t) entry.index];
    beginLoad();
    resetToDefaults();
    for (const auto& [id, value] : preset.values)
        setReal (id, value);

    sampleProblem.clear();
    const auto file = sampleFileFor (preset);
    missingContent = (preset.content.isNotEmpty() && file == juce::File()) ? preset.content : juce::String();
    missingContentSilent = missingContent.isNotEmpty() && layerASilent();
    endLoad (preset.name);
    return file;
}

std::optional<juce::File> PresetManager::step (int delta)
{
    const auto list = entries();
    if (list.empty())
        return std::nullopt;

    // A user preset file may carry a factory preset's very name (one saved before such names were refused):
    // the current entry is the one from the list that the preset was loaded from, so that stepping from the
    // user's file goes on among the user presets.
    const auto name = currentName();
    const int n = (int) list.size();
    int current = -1;
    for (int i = 0; i < n; ++i)
    {
        const auto& entry = list[(size_t) i];
        if (entry.name != name)
            continue;
        if (current < 0)
            current = i;
        if (entry.factory != loadedFromUserFile)
        {
            current = i;
            break;
        }
    }
    current = std::max (current, 0);

    const int target = ((current + delta) % n + n) % n;
    return apply (list[(size_t) target]);
}

//==============================================================================
// User preset files

std::optional<juce::File> PresetManager::loadUserFile (const juce::File& file, const juce::String& name)
{
    if (file == juce::File() || ! file.existsAsFile())
        return std::nullopt;

    auto xml = koband::safeInput::parseXmlFile (file, { maxPresetFileBytes, 64 });
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("KobandPreset"))
        return std::nullopt;

    beginLoad();
    missingContent.clear();
    missingContentSilent = false;
    sampleProblem.clear();
    resetToDefaults();

    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PARAM"))
            continue;

        // A value that does not read as a finite number counts as missing, which reads as 0.
        auto value = (float) child->getDoubleAttribute ("value", 0.0);
        if (! std::isfinite (value))
            value = 0.0f;
        setReal (child->getStringAttribute ("id"), value);
    }

    endLoad (name);
    loadedFromUserFile = true;

    const auto samplePath = xml->getStringAttribute ("samplePath");
    if (samplePath.startsWithChar ('/') || samplePath.startsWithChar ('~'))
    {
        const juce::File original (samplePath);
        const auto resolved = koband::factorySamples::resolve (original);
        if (resolved == original)
            return koband::content::relocate (original);
        return resolved;
    }
    return juce::File();
}

bool PresetManager::writeState (const juce::File& file, const juce::String& name, const juce::String& samplePath) const
{
    juce::XmlElement root ("KobandPreset");
    root.setAttribute ("product", "Plinq");
    root.setAttribute ("name", name);
    root.setAttribute ("samplePath", samplePath);

    for (auto* param : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr || isExcluded (ranged->paramID))
            continue;

        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", ranged->paramID);
        child->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getValue()));
    }

    return koband::presets::replaceFileSafely (file, [&root] (juce::OutputStream& out)
    {
        root.writeTo (out, juce::XmlElement::TextFormat());
        return true;
    });
}

juce::File PresetManager::userPresetFile (const juce::String& name) const
{
    return koband::presets::fileInFolder (presetsFolder, name, ".xml");
}

juce::String PresetManager::saveUserPreset (const juce::String& typedName, const juce::String& samplePath)
{
    const auto legal = koband::presets::legalPresetName (typedName);
    const auto file = userPresetFile (legal);
    if (legal.isEmpty() || file == juce::File() || ! presetsFolder.createDirectory())
        return {};

    if (! writeState (file, legal, samplePath))
        return {};

    markLoaded (legal);
    loadedFromUserFile = true;
    return legal;
}

juce::File PresetManager::defaultPresetFile() const
{
    return appFolder.getChildFile ("Default.xml");
}

bool PresetManager::saveDefault (const juce::String& samplePath) const
{
    return appFolder.createDirectory() && writeState (defaultPresetFile(), currentName(), samplePath);
}

bool PresetManager::resetDefault() const
{
    const auto file = defaultPresetFile();
    return file.existsAsFile() && file.deleteFile();
}

//==============================================================================
// Favourites

juce::StringArray PresetManager::favourites() const
{
    if (! favouritesCache.has_value())
    {
        juce::StringArray names;
        const auto file = appFolder.getChildFile ("Favourites.txt");

        // A file that is too large, not UTF-8 text (a binary file) or unreadable counts as no favourites,
        // and is never replaced, so nothing the user had is lost.
        if (file.exists())
        {
            if (const auto text = koband::safeInput::readTextFile (file, maxFavouritesFileBytes))
                names.addLines (*text);
            else
                favouritesFileUnreadable = true;
        }

        // A line that could never be a preset's name (longer than any, or holding control characters) is
        // left out along with the blank ones.
        for (int i = names.size(); --i >= 0;)
            if (names[i].trim().isEmpty() || names[i].length() > maxFavouriteLength
                || koband::presets::hasControlCharacters (names[i]))
                names.remove (i);

        favouritesCache = names;
    }
    return *favouritesCache;
}

bool PresetManager::isFavourite (const juce::String& name) const
{
    return favourites().contains (name);
}

bool PresetManager::toggleFavourite (const juce::String& name)
{
    auto list = favourites();
    if (list.contains (name))
        list.removeString (name);
    else if (koband::presets::isStorableFavourite (name))
        list.add (name);
    else
        return false;

    // Plain UTF-8 without a byte-order mark, CR LF between names and none after the last, written
    // through a temporary file that is checked before it replaces the old list.
    bool written = false;
    if (! favouritesFileUnreadable && appFolder.createDirectory())
    {
        const auto text = list.joinIntoString ("\r\n");
        written = koband::presets::replaceFileSafely (appFolder.getChildFile ("Favourites.txt"),
                                                      [&text] (juce::OutputStream& out)
                                                      { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });
    }

    favouritesCache = list;
    return written;
}
