#include "presets/PresetManager.h"
#include "presets/ContentFolders.h"
#include "plugin/PluginProcessor.h"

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

void PresetManager::markLoaded (const juce::String& name)
{
    apvts.state.setProperty ("presetName", name, nullptr);
    baseline.clear();
    for (auto* param : processor.getParameters())
        baseline.push_back (param->getValue());
}

std::optional<juce::File> PresetManager::loadUserFile (const juce::File& file, const juce::String& name)
{
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("KobandPreset"))
        return std::nullopt;

    if (undo != nullptr)
        undo->beginNewTransaction ("Load preset");
    missingContent.clear();

    for (auto* param : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            const auto id = ranged->getParameterID();
            if (! id.startsWith ("outClip") && id != "keyTrack")
                ranged->setValueNotifyingHost (ranged->getDefaultValue());
        }
    }

    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PARAM"))
            continue;
        const auto id = child->getStringAttribute ("id");
        if (id.startsWith ("outClip") || id == "keyTrack")
            continue;
        auto* param = apvts.getParameter (id);
        if (param == nullptr)
            continue;
        const double value = child->getDoubleAttribute ("value", 0.0);
        if (! std::isfinite (value))
            continue;
        param->setValueNotifyingHost (param->convertTo0to1 ((float) value));
    }

    markLoaded (name);
    processor.flushParameterTree();

    const auto samplePath = xml->getStringAttribute ("samplePath");
    if (samplePath.startsWithChar ('/') || samplePath.startsWithChar ('~'))
    {
        const juce::File original (samplePath);
        const auto resolved = koband::factorySamples::resolve (original);
        if (resolved.getFullPathName() == original.getFullPathName())
            return koband::content::relocate (original);
        return resolved;
    }
    return juce::File();
}
