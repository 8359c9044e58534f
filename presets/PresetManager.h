#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>
#include <vector>

class KobandAudioProcessor;

// The preset model: lists, applies, steps, saves and favourites presets, and keeps the baseline against
// which the editor shows its modified mark. Message thread only.
class PresetManager
{
public:
    PresetManager (KobandAudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts, juce::UndoManager* undo);
    ~PresetManager();

    // Applies a user preset file as one undo step. No value when the file is not a preset; otherwise the
    // sample file the preset wants (an empty file for none).
    std::optional<juce::File> loadUserFile (const juce::File& file, const juce::String& name);

    // Records the preset name in the tree's state and takes the baseline of every parameter.
    void markLoaded (const juce::String& name);

    KobandAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager* undo;
    juce::File appFolder;
    juce::File presetsFolder;
    std::vector<float> baseline;
    int diceCount = 0;
    juce::String missingContent;
    std::optional<juce::StringArray> favouritesCache;
};
