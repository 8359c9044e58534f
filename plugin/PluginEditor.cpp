#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

KobandAudioProcessorEditor::KobandAudioProcessorEditor (KobandAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (1100, 720);
}

KobandAudioProcessorEditor::~KobandAudioProcessorEditor() = default;

void KobandAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff14161a));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (28.0f);
    g.drawText ("Plinq", getLocalBounds(), juce::Justification::centred);
}

void KobandAudioProcessorEditor::resized() {}
