#include "plugin/PluginProcessor.h"

void KobandAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    {
        const juce::ScopedLock sl (sampleMutex);
        state.setProperty ("samplePath", samplePath, nullptr);
        state.setProperty ("sampleBlob", juce::String(), nullptr);
    }
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KobandAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));
    undoManager.clearUndoHistory();

    const auto path = xml->getStringAttribute ("samplePath");
    if (path.startsWithChar ('/') || path.startsWithChar ('~'))
        requestSampleLoad (juce::File (path), true);
    else
        clearSample ({});
}
