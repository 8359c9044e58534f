#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/editor/MenuModel.h"

// The preset commands of the header as plain steps: the save menu, saving under a typed name with the reason
// when it fails, the default preset, showing the presets folder, and stepping through presets.
namespace koband::editor::presetCommands
{
enum SaveMenuItem
{
    saveAs = 1,
    saveDefault = 2,
    resetDefault = 3,
    showFolder = 4
};

// "Reset the default to Init" is offered only while a default preset exists.
MenuModel saveMenu (bool defaultExists);

// The processor's sample path, read under its sample lock.
juce::String currentSamplePath (KobandAudioProcessor& processor);

// What became of a save from the "Save preset" prompt.
struct SaveOutcome
{
    bool saved = false;
    bool keepPrompt = false; // the save failed: the prompt stays open with the typed name
    juce::String name;       // the name saved under
    juce::String problem;    // why nothing was saved, for the user
};

// Why the prompt cannot save under a typed name, for the user; empty when it can. A name that is blank, or
// blank once made a legal file name, is refused, and so is the name of a factory preset in any case: a user
// preset of that name would be taken for the factory one wherever presets are found by name (the header's
// category, the browser's current row, stepping to the next preset), and one that differs only in case would be
// listed beside it as a second preset that reads the same ("Init" and "init"). The name of a user preset file
// that already exists (one saved before this check) can still be saved over: that lists nothing new.
juce::String nameProblem (const PresetManager& presets, const juce::String& typed);

// The prompt's button result (1 Save, 0 Cancel) with the typed text. Cancel saves nothing and closes the
// prompt; a name that nameProblem refuses, a presets folder that cannot be made and a file that cannot be
// written say why and keep the prompt.
SaveOutcome saveFromPrompt (KobandAudioProcessor& processor, int buttonResult, const juce::String& typed);

// The prompt's first text: the current name, or empty for "Init".
juce::String promptInitialName (const PresetManager& presets);

// "Save as default for new instances": an empty string when saved, else why not.
juce::String saveAsDefault (KobandAudioProcessor& processor);

// Creates the presets folder and shows it in the system's file browser (through the one replaceable folder
// opener that the renders folder uses too).
void showPresetsFolder (const PresetManager& presets);

// Previous (-1) or next (+1) preset, with its sample as part of the same undo step.
void stepPreset (KobandAudioProcessor& processor, int delta);
} // namespace koband::editor::presetCommands
