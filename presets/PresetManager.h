#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>
#include <vector>

class KobandAudioProcessor;

namespace koband
{
namespace presets
{
struct FactoryPreset;
}
} // namespace koband

// The preset model: lists, applies, steps, saves and favourites presets, and keeps the baseline against
// which the editor shows its modified mark. Operations that change the preset return the sample the
// preset wants, for KobandAudioProcessor::applyPresetSample: no value (nothing applied), a file, or an
// empty file (no sample). Message thread only.
class PresetManager
{
public:
    // One listed preset: a factory preset (index into koband::presets::factory()) or a user preset file
    // (index among the sorted user preset names).
    struct Entry
    {
        juce::String name;
        juce::String category;
        bool factory = false;
        int index = 0;
    };

    PresetManager (KobandAudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts, juce::UndoManager* undo);
    ~PresetManager();

    // The loaded preset's name, "Init" when none was recorded.
    juce::String currentName() const;

    // The factory presets in list order, then the user preset files sorted ignoring case.
    std::vector<Entry> entries() const;

    // Applies an entry as the undo step "Load preset".
    std::optional<juce::File> apply (const Entry& entry);

    // Applies the entry delta places after the current one, wrapping at both ends.
    std::optional<juce::File> step (int delta);

    // Records the preset name in the tree's state and takes the baseline of every parameter.
    void markLoaded (const juce::String& name);

    // Every parameter that presets own back to its default.
    void resetToDefaults();

    // One parameter that presets own to a real value, clamped and snapped by its range. Unknown ids,
    // excluded ids and values that are not finite are ignored.
    void setReal (const juce::String& id, float value);

    // The sample file a factory preset wants, or an empty file.
    juce::File sampleFileFor (const koband::presets::FactoryPreset& preset) const;

    // Which part of the sound Dice changes with a parameter: 4 effects, 2 sample layer, 1 synth layer,
    // 0 never diced.
    static int diceGroupOf (const juce::String& id);

    // The output guard and the piano-keys switch belong to the user's set-up, not to presets.
    static bool isExcluded (const juce::String& id);

    // Applies a user preset file as one undo step. No value when the file is not a preset; otherwise the
    // sample file the preset wants (an empty file for none).
    std::optional<juce::File> loadUserFile (const juce::File& file, const juce::String& name);

    // Writes the current parameter values as a preset file; true when the file was written. Creates no
    // folder and leaves the current name alone.
    bool writeState (const juce::File& file, const juce::String& name, const juce::String& samplePath) const;

    // The favourite preset names, read from "Favourites.txt" once and then cached.
    juce::StringArray favourites() const;

    //==============================================================================
    // Commands of the editor, kept here so that every path into the data folder is built in one place.

    // The file of a user preset of that name in the Presets folder; an empty file when the name cannot
    // be a file directly in that folder.
    juce::File userPresetFile (const juce::String& name) const;

    // Saves the current sound under a typed name (cleaned into a legal file name) and makes it the
    // current preset. Returns the name it was saved under, or an empty string when nothing was saved.
    juce::String saveUserPreset (const juce::String& typedName, const juce::String& samplePath);

    // "Default.xml" in the data folder, the preset new instances start with.
    juce::File defaultPresetFile() const;
    bool saveDefault (const juce::String& samplePath) const;
    bool resetDefault() const;

    bool isFavourite (const juce::String& name) const;

    // Adds or removes a favourite and writes the list. The list in memory always changes; the file is
    // written only when it could be read before (so a file this run could not read is never replaced)
    // and the name fits on one line. Returns whether the file was written.
    bool toggleFavourite (const juce::String& name);

    // Larger files are not read at all: no preset or favourites list comes anywhere near these sizes.
    static constexpr size_t maxPresetFileBytes = 1 << 20;
    static constexpr size_t maxFavouritesFileBytes = 1 << 20;
    static constexpr int maxFavouriteLength = 1024;

    KobandAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager* undo;
    juce::File appFolder;
    juce::File presetsFolder;
    std::vector<float> baseline;
    int diceCount = 0;
    juce::String missingContent;
    // The preset of missingContent gives the synth layer no weight in its A/B mix: without the library it is
    // silent, and the sample slot must not promise that the synth layer plays.
    bool missingContentSilent = false;
    // Why the last applied factory preset's embedded sample could not be provided (it could not be
    // written to disk); empty otherwise.
    mutable juce::String sampleProblem;
    mutable std::optional<juce::StringArray> favouritesCache;

private:
    // Whether the current A/B mix gives layer A no weight, as the voice reads it.
    bool layerASilent() const;
    void beginLoad();
    void endLoad (const juce::String& name);

    mutable bool favouritesFileUnreadable = false;
    // The current preset came from a user preset file (loaded or just saved), not from the factory list.
    bool loadedFromUserFile = false;
};
