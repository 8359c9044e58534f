#include "ui/editor/Dice.h"
#include "engine/ParamReaders.h"
#include "presets/ContentLibrary.h"
#include "presets/FactorySamples.h"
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

// The normalised value a parameter holds after setValueNotifyingHost (value): its range snaps numbers and
// choices; a switch keeps what it is given.
float heldAfterSetting (const juce::RangedAudioParameter& param, float value)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
        return value;
    return param.convertTo0to1 (param.convertFrom0to1 (value));
}

// The sample file the sample part would ask for (as PresetManager::sampleFileFor gives it), found without
// writing anything to disk: it is asked for on every draw, and most draws are not taken.
juce::File wantedSample (const Preset& preset, const juce::StringArray& factoryNames, const juce::File& factoryFolder)
{
    if (preset.content.isNotEmpty())
        return koband::content::has (preset.content) ? koband::content::root().getChildFile (preset.content)
                                                     : juce::File();
    if (preset.sample.isNotEmpty() && factoryNames.contains (preset.sample))
        return factoryFolder.getChildFile (preset.sample);
    return {};
}

// The settings one draw would give: the parameters of the chosen parts with their new normalised values,
// and the preset of the sample part.
struct Draw
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    const Preset* samplePreset = nullptr;
};

// The draws of one roll and whether a draw would change anything: the parameters against their present
// values, the sample part's file against the sample the processor holds now.
class Roller
{
public:
    Roller (KobandAudioProcessor& p, juce::Random& r, int partsToRoll, const std::vector<Preset>& presets)
        : processor (p), random (r), parts (partsToRoll), list (presets)
    {
        if ((parts & samplePart) != 0)
        {
            factoryNames = koband::factorySamples::names();
            factoryFolder = koband::factorySamples::folder();
            const juce::ScopedLock sl (processor.sampleMutex);
            currentSample = processor.samplePath;
        }
    }

    // The numbers are drawn in the order a roll has always drawn them: the synth preset, one number per float
    // parameter of the synth part, the sample draws, then the effects preset.
    Draw drawn()
    {
        const int n = (int) list.size();
        Draw draw;
        if ((parts & synthPart) != 0)
            addSynth (draw, list[(size_t) random.nextInt (n)]);
        if ((parts & samplePart) != 0)
            addSample (draw, chooseSamplePreset (random, list));
        if ((parts & fxPart) != 0)
            addPart (draw, fxPart, list[(size_t) random.nextInt (n)]);
        return draw;
    }

    // Every chosen part taken from one preset (the synth part with its jitter).
    Draw from (const Preset& preset)
    {
        Draw draw;
        if ((parts & synthPart) != 0)
            addSynth (draw, preset);
        if ((parts & samplePart) != 0)
            addSample (draw, preset);
        if ((parts & fxPart) != 0)
            addPart (draw, fxPart, preset);
        return draw;
    }

    bool changesSomething (const Draw& draw) const
    {
        for (const auto& [param, value] : draw.values)
            if (heldAfterSetting (*param, value) != param->getValue())
                return true;
        return draw.samplePreset != nullptr
               && wantedSample (*draw.samplePreset, factoryNames, factoryFolder).getFullPathName() != currentSample;
    }

private:
    void addSynth (Draw& draw, const Preset& a)
    {
        forEachInGroup (processor, synthPart, [&] (juce::RangedAudioParameter& param)
        {
            float value = presetValue (a, param);
            if (dynamic_cast<juce::AudioParameterFloat*> (&param) != nullptr)
                value = juce::jlimit (0.0f, 1.0f, value + (2.0f * random.nextFloat() - 1.0f) * jitter);
            draw.values.emplace_back (&param, value);
        });
    }

    void addSample (Draw& draw, const Preset& b)
    {
        addPart (draw, samplePart, b);
        draw.samplePreset = &b;
    }

    void addPart (Draw& draw, int group, const Preset& preset)
    {
        forEachInGroup (processor, group, [&] (juce::RangedAudioParameter& param)
                        { draw.values.emplace_back (&param, presetValue (preset, param)); });
    }

    KobandAudioProcessor& processor;
    juce::Random& random;
    const int parts;
    const std::vector<Preset>& list;
    juce::StringArray factoryNames;
    juce::File factoryFolder;
    juce::String currentSample;
};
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

Outcome roll (KobandAudioProcessor& processor, juce::Random& random, int parts, const std::vector<Preset>& list)
{
    const int n = (int) list.size();
    if ((parts & (synthPart | samplePart | fxPart)) == 0 || n == 0)
        return Outcome::none;

    Roller roller (processor, random, parts, list);
    std::optional<Draw> chosen;
    for (int i = 0; i < maxDraws && ! chosen; ++i)
        if (auto draw = roller.drawn(); roller.changesSomething (draw))
            chosen = std::move (draw);

    // Draws can miss the few presets that would change something (most presets have no effects, say): the
    // whole list is looked through, those the sample part would take first, those whose sound library is not
    // installed last.
    if (! chosen)
    {
        const int start = random.nextInt (n);
        for (const bool lastResort : { false, true })
            for (int i = 0; i < n && ! chosen; ++i)
            {
                const auto& preset = list[(size_t) ((start + i) % n)];
                const bool needsMissingLibrary = (parts & samplePart) != 0 && preset.content.isNotEmpty()
                                                 && ! hasSampleSource (preset);
                if (needsMissingLibrary != lastResort)
                    continue;
                if (auto draw = roller.from (preset); roller.changesSomething (draw))
                    chosen = std::move (draw);
            }
    }
    if (! chosen)
        return Outcome::nothingToChange;

    auto& presets = processor.presetManager;
    const SampleCommand command (processor);

    // Edits still waiting in the tree belong to the step before the roll, not to it.
    processor.flushParameterTree();
    processor.undoManager.beginNewTransaction ("Dice");
    presets.missingContent.clear();
    presets.missingContentSilent = false;
    presets.sampleProblem.clear();

    for (const auto& [param, value] : chosen->values)
        param->setValueNotifyingHost (value);

    std::optional<juce::File> sample;
    if (const auto* b = chosen->samplePreset)
    {
        sample = presets.sampleFileFor (*b);
        // As when the preset is loaded: a sound library that is not installed is named in the status line.
        if (b->content.isNotEmpty() && *sample == juce::File())
        {
            presets.missingContent = b->content;
            const auto* mix = processor.apvts.getRawParameterValue ("layerMix");
            presets.missingContentSilent = mix != nullptr && koband::layerAWeightFor (mix->load() / 100.0f) <= 0.0f;
        }
    }

    presets.diceCount += 1;
    presets.markLoaded ("Dice " + juce::String (presets.diceCount));
    // The roll's parameter changes go into "Dice" now, before any later edit can open a step of its own.
    processor.flushParameterTree();
    applyPresetSampleUndoably (processor, sample);
    return Outcome::rolled;
}
} // namespace koband::editor::dice
