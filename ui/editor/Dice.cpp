#include "ui/editor/Dice.h"
#include "engine/ParamReaders.h"
#include "presets/ContentLibrary.h"
#include "ui/editor/UndoCommands.h"

#include <cmath>

namespace koband::editor::dice
{
namespace
{
const juce::Identifier partsProperty ("diceParts");

using Preset = koband::presets::FactoryPreset;

// The normalised value a preset gives a parameter: its last value for the id (as applying the preset would
// leave it), or the parameter's default when the preset does not name it or names no usable number.
float presetValue (const Preset& preset, const juce::RangedAudioParameter& param)
{
    for (auto it = preset.values.rbegin(); it != preset.values.rend(); ++it)
        if (it->first == param.paramID && std::isfinite (it->second))
            return param.convertTo0to1 (it->second);
    return param.getDefaultValue();
}

template <typename Each>
void forEachInGroup (KobandAudioProcessor& processor, int group, Each&& each)
{
    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr || PresetManager::isExcluded (param->paramID)
            || PresetManager::diceGroupOf (param->paramID) != group)
            continue;
        each (*param);
    }
}

bool hasSampleSource (const Preset& preset)
{
    return preset.sample.isNotEmpty() || (preset.content.isNotEmpty() && koband::content::has (preset.content));
}

const Preset& chooseSamplePreset (juce::Random& random, const std::vector<Preset>& list)
{
    const int n = (int) list.size();
    for (int draw = 0; draw < 24; ++draw)
    {
        const auto& b = list[(size_t) random.nextInt (n)];
        if (hasSampleSource (b))
            return b;
        if (b.content.isEmpty() && random.nextFloat() < 0.15f)
            return b; // a preset without any sample, now and then
    }

    const int start = random.nextInt (n);
    for (int i = 0; i < n; ++i)
        if (hasSampleSource (list[(size_t) ((start + i) % n)]))
            return list[(size_t) ((start + i) % n)];
    return list[(size_t) start];
}
} // namespace

int partsOf (const juce::ValueTree& state)
{
    return state.hasProperty (partsProperty) ? (int) state.getProperty (partsProperty) : 3;
}

void setParts (juce::ValueTree& state, int parts)
{
    state.setProperty (partsProperty, parts, nullptr);
}

MenuModel menu (int parts)
{
    return { MenuItem::sectionHeader ("Dice may change"),
             MenuItem::entry (1, "Synth (Layer A)", true, (parts & synthPart) != 0),
             MenuItem::entry (2, "Sample (Layer B)", true, (parts & samplePart) != 0),
             MenuItem::entry (3, "FX", true, (parts & fxPart) != 0),
             MenuItem::separator(),
             MenuItem::entry (rollItemId, "Roll") };
}

MenuChoice choiceFor (int result, int partsAtOpening)
{
    switch (result)
    {
        case 1: return { false, partsAtOpening ^ synthPart };
        case 2: return { false, partsAtOpening ^ samplePart };
        case 3: return { false, partsAtOpening ^ fxPart };
        case rollItemId: return { true, std::nullopt };
        default: return {};
    }
}

bool roll (KobandAudioProcessor& processor, juce::Random& random, int parts, const std::vector<Preset>& list)
{
    const int n = (int) list.size();
    if ((parts & (synthPart | samplePart | fxPart)) == 0 || n == 0)
        return false;

    auto& presets = processor.presetManager;
    const SampleCommand command (processor);

    // Edits still waiting in the tree belong to the step before the roll, not to it.
    processor.flushParameterTree();
    processor.undoManager.beginNewTransaction ("Dice");
    presets.missingContent.clear();
    presets.missingContentSilent = false;
    presets.sampleProblem.clear();
    std::optional<juce::File> sample;

    if ((parts & synthPart) != 0)
    {
        const auto& a = list[(size_t) random.nextInt (n)];
        forEachInGroup (processor, synthPart, [&] (juce::RangedAudioParameter& param)
        {
            float value = presetValue (a, param);
            if (dynamic_cast<juce::AudioParameterFloat*> (&param) != nullptr)
                value = juce::jlimit (0.0f, 1.0f, value + (2.0f * random.nextFloat() - 1.0f) * jitter);
            param.setValueNotifyingHost (value);
        });
    }

    if ((parts & samplePart) != 0)
    {
        const auto& b = chooseSamplePreset (random, list);
        forEachInGroup (processor, samplePart, [&] (juce::RangedAudioParameter& param)
                        { param.setValueNotifyingHost (presetValue (b, param)); });
        sample = presets.sampleFileFor (b);
        // As when the preset is loaded: a sound library that is not installed is named in the status line.
        if (b.content.isNotEmpty() && *sample == juce::File())
        {
            presets.missingContent = b.content;
            const auto* mix = processor.apvts.getRawParameterValue ("layerMix");
            presets.missingContentSilent = mix != nullptr && koband::layerAWeightFor (mix->load() / 100.0f) <= 0.0f;
        }
    }

    if ((parts & fxPart) != 0)
    {
        const auto& c = list[(size_t) random.nextInt (n)];
        forEachInGroup (processor, fxPart, [&] (juce::RangedAudioParameter& param)
                        { param.setValueNotifyingHost (presetValue (c, param)); });
    }

    presets.diceCount += 1;
    presets.markLoaded ("Dice " + juce::String (presets.diceCount));
    // The roll's parameter changes go into "Dice" now, before any later edit can open a step of its own.
    processor.flushParameterTree();
    applyPresetSampleUndoably (processor, sample);
    return true;
}
} // namespace koband::editor::dice
