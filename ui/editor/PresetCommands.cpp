/*
 * Carries out the header's preset commands without any dialog code: results come back as texts or
 * a SaveOutcome for the caller to show. Saving checks the typed name first, then hands it to the
 * preset manager with the current sample path, and looks for the cause only after a failure. An
 * empty problem text means success, except after Cancel, where saved is false as well.
 */
#include "ui/editor/PresetCommands.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "ui/editor/UndoCommands.h"
#include "ui/views/RenderToWav.h"

namespace koband::editor::presetCommands
{
MenuModel saveMenu (bool defaultExists)
{
    return { MenuItem::entry (saveAs, "Save preset as..."),
             MenuItem::entry (saveDefault, "Save as default for new instances"),
             MenuItem::entry (resetDefault, "Reset the default to Init", defaultExists),
             MenuItem::separator(),
             MenuItem::entry (showFolder, "Show presets folder") };
}

juce::String currentSamplePath (KobandAudioProcessor& processor)
{
    // The returned copy is made before the lock is released, so the caller never reads the shared
    // string.
    const juce::ScopedLock sl (processor.sampleMutex);
    return processor.samplePath;
}

juce::String promptInitialName (const PresetManager& presets)
{
    const auto name = presets.currentName();
    return name == "Init" ? juce::String() : name;
}

namespace
{
juce::String writeProblem (const juce::File& file)
{
    return "The preset could not be written to " + file.getFullPathName()
           + ". Check that the folder can be written to and that the disk is not full.";
}
} // namespace

juce::String nameProblem (const PresetManager& presets, const juce::String& typed)
{
    const auto trimmed = typed.trim();
    if (trimmed.isEmpty())
        return "Type a name for the preset.";

    // The checks below use the legal form, since that is what names the file; a typed name can
    // turn into a factory name only once it is made legal.
    const auto legal = koband::presets::legalPresetName (trimmed);
    if (legal.isEmpty() || presets.userPresetFile (legal) == juce::File())
        return "\"" + trimmed + "\" has no characters that a file name can hold. Please choose another name.";

    // Must come before the factory check, or an existing user file with a factory name could no
    // longer be saved over.
    if (presets.userPresetFile (legal).existsAsFile())
        return {};
    for (const auto& preset : koband::presets::factory())
        if (preset.name.equalsIgnoreCase (legal))
            return "\"" + preset.name + "\" is the name of a factory preset. Please choose another name.";
    return {};
}

SaveOutcome saveFromPrompt (KobandAudioProcessor& processor, int buttonResult, const juce::String& typed)
{
    SaveOutcome outcome;
    if (buttonResult != 1)
        return outcome;

    auto& presets = processor.presetManager;
    outcome.problem = nameProblem (presets, typed);
    if (outcome.problem.isNotEmpty())
    {
        outcome.keepPrompt = true;
        return outcome;
    }

    const auto trimmed = typed.trim();
    outcome.name = presets.saveUserPreset (trimmed, currentSamplePath (processor));
    outcome.saved = outcome.name.isNotEmpty();
    if (outcome.saved)
        return outcome;

    // saveUserPreset says only that nothing was saved: find out which step failed.
    outcome.keepPrompt = true;
    // Told apart after the fact: without a presets folder the folder is blamed, otherwise the
    // write of this file.
    const auto file = presets.userPresetFile (koband::presets::legalPresetName (trimmed));
    if (! presets.presetsFolder.isDirectory())
        outcome.problem = "The presets folder " + presets.presetsFolder.getFullPathName() + " could not be created.";
    else
        outcome.problem = writeProblem (file);
    return outcome;
}

juce::String saveAsDefault (KobandAudioProcessor& processor)
{
    auto& presets = processor.presetManager;
    if (presets.saveDefault (currentSamplePath (processor)))
        return {};
    if (! presets.appFolder.isDirectory())
        return "The folder " + presets.appFolder.getFullPathName() + " could not be created.";
    return writeProblem (presets.defaultPresetFile());
}

void showPresetsFolder (const PresetManager& presets)
{
    // Created first so there is a folder to show; with no opener set, creating it is all that
    // happens.
    presets.presetsFolder.createDirectory();
    if (auto& open = koband::renders::folderOpener())
        open (presets.presetsFolder);
}

void stepPreset (KobandAudioProcessor& processor, int delta)
{
    // Declared before the step so that its scope spans both the preset change and the sample that
    // follows from it.
    const SampleCommand command (processor);
    applyPresetSampleUndoably (processor, processor.presetManager.step (delta));
}
} // namespace koband::editor::presetCommands
