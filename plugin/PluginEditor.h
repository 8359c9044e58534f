#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KobandAudioProcessor;

// The editor: the window content of the standalone application.
class KobandAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KobandAudioProcessorEditor (KobandAudioProcessor& processor);
    ~KobandAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    KobandAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KobandAudioProcessorEditor)
};
