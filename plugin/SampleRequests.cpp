#include "plugin/PluginProcessor.h"

// Sample requests and their publication. Decoding runs on loaderPool; the audio thread only tries
// sampleSwapLock.

void KobandAudioProcessor::requestSampleLoad (const juce::File&, bool)
{
    ++loadGeneration;
}

void KobandAudioProcessor::clearSample (const juce::String& message)
{
    ++loadGeneration;
    publishSample (nullptr, {}, { {}, message, message.isNotEmpty() });
}

void KobandAudioProcessor::publishSample (koband::SampleData::Ptr sample, const juce::String& path,
                                          const SampleStatus& status)
{
    {
        const juce::ScopedLock sl (sampleMutex);
        if (sample != nullptr && ! sampleKeepAlive.contains (sample.get()))
            sampleKeepAlive.add (sample);
        currentSample = sample;
        samplePath = path;
        sampleStatus = status;
    }
    {
        const juce::SpinLock::ScopedLockType sl (sampleSwapLock);
        pendingSample = sample;
        pendingSampleReady = true;
    }
    ++sampleVersion;
}
