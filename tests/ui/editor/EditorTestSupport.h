#pragma once

#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "engine/SampleTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"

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

// A processor in an empty test home, with helpers for its parameters and sample.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<KobandAudioProcessor>(); }
    void TearDown() override { processor.reset(); }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor->apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float real (const juce::String& id) { return param (id).convertFrom0to1 (param (id).getValue()); }

    void setReal (const juce::String& id, float value)
    {
        param (id).setValueNotifyingHost (param (id).convertTo0to1 (value));
    }

    // A short WAV file in the test home.
    juce::File writeSample (const juce::String& name)
    {
        return sampletest::writeWav (home.folder.getChildFile (name), 48000.0, 1, 4800, sampletest::sine (440.0, 48000.0));
    }

    juce::String samplePath() { return sampletest::pathOf (*processor); }

    // Puts a sample into the processor as if a load had finished.
    void publishFakeSample (const juce::String& path)
    {
        koband::SampleData::Ptr data = new koband::SampleData();
        data->buffer.setSize (1, 64);
        data->buffer.clear();
        data->path = path;
        processor->publishSample (data, path, { juce::File (path).getFileName(), {}, false });
    }

    testsupport::ScopedTestHome home;
    std::unique_ptr<KobandAudioProcessor> processor;
};
} // namespace editortest
