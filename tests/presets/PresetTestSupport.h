/*
 * Gives a preset test its own processor inside a temporary home folder, with helpers to read and
 * change its state. The home member redirects the environment when the fixture is constructed,
 * SetUp then builds the processor, and TearDown destroys it while that home still exists. Sample
 * state is read under the processor's own lock.
 */
#pragma once

#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "support/TestHome.h"

namespace presettest
{
// Sets an environment variable for the lifetime of the object and puts the old state back afterwards.
class ScopedEnv
{
public:
    ScopedEnv (const char* variableName, const juce::String& value) : name (variableName)
    {
        // The old text is copied because setenv may invalidate the pointer from getenv. A variable
        // that was set but empty counts as present, so it comes back empty instead of being
        // removed.
        if (const char* old = std::getenv (name))
            previous = juce::String (old);
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnv()
    {
        if (previous.has_value())
            setenv (name, previous->toRawUTF8(), 1);
        else
            unsetenv (name);
    }

private:
    // Just the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name;
    std::optional<juce::String> previous;
};

// A processor (and so a preset manager) living in an empty test home.
class PresetFixture : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<KobandAudioProcessor>(); }
    void TearDown() override { processor.reset(); }

    PresetManager& presets() { return processor->presetManager; }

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

    static juce::String idOf (juce::AudioProcessorParameter* p)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
    }

    // The position of a named entry in the manager's list, -1 when absent.
    int entryIndex (const juce::String& name)
    {
        const auto list = presets().entries();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return (int) i;
        return -1;
    }

    PresetManager::Entry entryNamed (const juce::String& name)
    {
        const auto list = presets().entries();
        const int i = entryIndex (name);
        EXPECT_GE (i, 0) << name;
        // A missing name is recorded as a failure without stopping the test, and the caller gets a
        // default entry.
        return i >= 0 ? list[(size_t) i] : PresetManager::Entry {};
    }

    // Puts a sample into the processor as if a load had finished.
    void publishFakeSample (const juce::String& path)
    {
        koband::SampleData::Ptr data = new koband::SampleData();
        data->buffer.setSize (1, 64);
        // setSize need not zero new memory, so this makes the 64 samples silent.
        data->buffer.clear();
        data->path = path;
        processor->publishSample (data, path, { juce::File (path).getFileName(), {}, false });
    }

    juce::String samplePath()
    {
        // The returned copy is made before the lock is released.
        const juce::ScopedLock sl (processor->sampleMutex);
        return processor->samplePath;
    }

    KobandAudioProcessor::SampleStatus sampleStatus()
    {
        const juce::ScopedLock sl (processor->sampleMutex);
        return processor->sampleStatus;
    }

    bool hasSample()
    {
        const juce::ScopedLock sl (processor->sampleMutex);
        return processor->currentSample != nullptr;
    }

    // Declared before processor, so it is constructed first and destroyed last.
    testsupport::ScopedTestHome home;
    std::unique_ptr<KobandAudioProcessor> processor;
};
} // namespace presettest
