#pragma once

#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "engine/SampleTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "presets/PresetTestSupport.h"

namespace editortest
{
// Every parameter's normalised value by id.
using Values = std::map<juce::String, float>;

inline Values valuesOf (KobandAudioProcessor& processor)
{
    Values values;
    for (auto* p : processor.getParameters())
        values[dynamic_cast<juce::RangedAudioParameter*> (p)->paramID] = p->getValue();
    return values;
}

// The ids whose values differ between two snapshots.
inline juce::StringArray changedIds (const Values& before, const Values& after)
{
    juce::StringArray ids;
    for (const auto& [id, value] : before)
        if (after.at (id) != value)
            ids.add (id);
    return ids;
}

// The preset tests' processor fixture, with a short WAV file to load as layer B.
class ProcessorFixture : public presettest::PresetFixture
{
protected:
    juce::File writeSample (const juce::String& name)
    {
        return sampletest::writeWav (home.folder.getChildFile (name), 48000.0, 1, 4800, sampletest::sine (440.0, 48000.0));
    }
};
} // namespace editortest
