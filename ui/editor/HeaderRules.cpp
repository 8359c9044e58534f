/*
 * Small rules that turn engine state into what the header and pads show. The functions depend on
 * their arguments alone, while PadFlashes and ParameterWatch remember the previous call and so
 * need one instance fed regularly.
 */
#include "ui/editor/HeaderRules.h"

#include <algorithm>
#include <cmath>

namespace koband::editor
{
// The listed entry is asked first, so a user preset saved as "Dice 3" reads "User".
juce::String presetCategory (const juce::String& name, const PresetManager::Entry* firstWithName)
{
    if (firstWithName != nullptr)
        return firstWithName->factory ? firstWithName->category : juce::String ("User");
    if (name == "Default")
        return "Saved default";
    if (name.startsWith ("Dice "))
        return "Dice";
    return "Factory";
}

bool isPresetModified (const juce::Array<juce::AudioProcessorParameter*>& parameters, const std::vector<float>& baseline)
{
    if (parameters.isEmpty() || (size_t) parameters.size() != baseline.size())
        return false;

    // Baseline values pair with parameters by index, so excluded ones still occupy a place in it.
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        if (withId != nullptr && PresetManager::isExcluded (withId->paramID))
            continue;
        if (std::abs (parameters[i]->getValue() - baseline[(size_t) i]) > 0.00001f)
            return true;
    }
    return false;
}

int soloAfterPress (int current, int n)
{
    return n == current ? 0 : juce::jlimit (0, 2, n);
}

void PadFlashes::tick (int hitCounter, int soloMode)
{
    if (hitCounter != lastHitCount)
    {
        // Several hits between two ticks count as one flash. The decay below runs in the same
        // tick, so a new flash ends it at 0.94.
        lastHitCount = hitCounter;
        const int source = lastPad >= 0 ? lastPad : soloMode;
        lastPad = -1;
        if (source == 0 || source == 1)
            flashA = 1.0f;
        if (source == 0 || source == 2)
            flashB = 1.0f;
    }

    flashA = std::max (0.0f, flashA - decayPerTick);
    flashB = std::max (0.0f, flashB - decayPerTick);
}

bool ParameterWatch::changed (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    bool moved = last.size() != (size_t) parameters.size();
    last.resize ((size_t) parameters.size());
    // No early exit at the first difference, since the later values must be remembered too.
    for (int i = 0; i < parameters.size(); ++i)
    {
        const float value = parameters[i]->getValue();
        if (value != last[(size_t) i])
        {
            last[(size_t) i] = value;
            moved = true;
        }
    }
    return moved;
}

juce::String durationText (int numSamples, double sampleRate)
{
    // Written as a negation so that NaN is refused as well.
    if (! (sampleRate > 0.0))
        return {};
    return juce::String ((double) numSamples / sampleRate, 2) + " s";
}
} // namespace koband::editor
